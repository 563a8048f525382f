#pragma once
// The printer devices LPT1 and LPT2: a printer device (/dev/usb/lp0, /dev/lp0), a file that is
// appended to, or "|command", a print command that takes one job per Print run.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos.h"

namespace qm {

enum class PrinterKind { device, file, pipe };

struct PrinterTarget {
    PrinterKind kind = PrinterKind::file;
    std::string path;  // the device or file; for a pipe the command
};

// "|command" is a pipe; a path under /dev/ or naming a character device or a named pipe is a
// device; else a file.
PrinterTarget printerTarget(const std::string& setting);

namespace printer_status {
inline constexpr std::uint8_t ready = 0x90;     // selected, not busy
inline constexpr std::uint8_t notReady = 0x08;  // I/O error, not selected
}  // namespace printer_status

// The BIOS status byte of a parallel port status register as LPGETSTATUS gives it: the
// acknowledge and error lines are active low.
std::uint8_t biosPrinterStatus(int lpStatus);

// The output of a batch run, opened now: a character device or a named pipe (a FIFO, or a pipe
// such as /dev/stdout) as a printer device, without blocking: a write that makes no progress for
// writeTimeout_ms fails with 24, and one to a pipe whose reader has gone with 25 and the reason
// dos_reason::outputClosed. Anything else is a file, created or emptied. Throws DosError when it
// cannot be opened.
std::unique_ptr<PrinterChannel> openOutputChannel(const std::string& path, int writeTimeout_ms);

struct PrinterConnection;

class PrinterPort {
public:
    explicit PrinterPort(PrinterTarget target, int writeTimeout_ms = 30000)
        : target_(std::move(target)), writeTimeout_ms_(writeTimeout_ms) {}

    const PrinterTarget& target() const { return target_; }
    // BIOS 17h function 02h: the status byte AH.
    std::uint8_t status();
    // Never fails: writes to a target that cannot be opened throw 25.
    std::unique_ptr<PrinterChannel> open();

private:
    PrinterTarget target_;
    int writeTimeout_ms_;
    std::weak_ptr<PrinterConnection> connection_;  // of the channel open now, if any
};

}  // namespace qm
