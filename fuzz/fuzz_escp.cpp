// Any byte stream goes through the ESC/P interpreter and the label cutting of every size without
// a crash, and what comes out keeps its promises: lines in paper order, runs on the paper.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "render/escp_interpreter.h"
#include "render/label_sheets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (qm::PrinterPins pins : {qm::PrinterPins::nine, qm::PrinterPins::twentyFour}) {
        qm::EscpOptions options;
        options.pins = pins;
        qm::PrintedStream printed = qm::interpretEscp(bytes, options);
        std::int64_t lastY = -1;
        for (const qm::PrintedLine& line : printed.lines) {
            if (line.y <= lastY || line.runs.empty()) {
                std::abort();
            }
            lastY = line.y;
            for (const qm::GlyphRun& run : line.runs) {
                if (run.text.empty() || run.xInches < 0 ||
                    run.xInches > options.paperWidthInches + 1e-9 || run.cellWidthInches <= 0) {
                    std::abort();
                }
            }
        }
        if (printed.endY < lastY || printed.unknownBytes > static_cast<std::int64_t>(size)) {
            std::abort();
        }
        for (const qm::UpperControlByte& b : printed.upperControlBytes) {
            if (b.byte < 0x80 || b.byte > 0x9F || b.y < 0 || b.y > printed.endY) {
                std::abort();
            }
        }
        qm::guessLabelSize(printed);
        // Cutting allocates one label per pitch; a stream's paper feed is bounded by its length.
        if (printed.endY / qm::pitchUnits(*qm::labelSizeInfo(1)) < 1'000'000) {
            for (const qm::LabelStock& stock : qm::kLabelSizes) {
                qm::cutIntoLabels(printed, stock);
            }
        }
    }
    return 0;
}
