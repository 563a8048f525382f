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
            // The label sets follow one another without a gap, and every line is on its label.
            const qm::CutStream cut = qm::cutIntoLabelSets(printed, 1);
            std::int64_t top = 0;
            std::size_t lines = 0;
            for (const qm::CutLabel& label : cut.labels) {
                if (label.topY != top || label.stock == nullptr) std::abort();
                for (const qm::PrintedLine& line : label.lines) {
                    if (line.y < 0 || line.y >= qm::pitchUnits(*label.stock)) std::abort();
                }
                lines += label.lines.size();
                top += qm::pitchUnits(*label.stock);
            }
            int next = 0;
            for (const qm::StreamLabelSet& set : cut.sets) {
                if (set.firstLabel != next || set.labelCount < 1) std::abort();
                next += set.labelCount;
            }
            if (lines != printed.lines.size() || next != static_cast<int>(cut.labels.size()))
                std::abort();
        }
    }
    return 0;
}
