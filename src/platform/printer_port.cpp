#include "platform/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "base/unique_fd.h"
#include "platform/host_file.h"
#include "platform/print_command.h"

namespace qm {

struct PrinterConnection {
    PrinterKind kind = PrinterKind::file;
    std::string path;
    UniqueFd fd;  // the device or file (a command has its own input)
    // A device with no room left is a printer out of paper; a batch output's device that is no
    // printer port (/dev/full, say) is a full disk, as a file there is.
    bool roomIsPaper = true;
    std::unique_ptr<PrintCommand> command;  // the job a print command is taking now

    ~PrinterConnection() { release(); }

    void openTarget() {
        // A write to a named pipe that has no reader must fail with EPIPE, not end this program.
        signal(SIGPIPE, SIG_IGN);
        if (kind == PrinterKind::pipe) return;  // a command is started by the first byte of a job
        const int flags =
            kind == PrinterKind::device ? O_WRONLY | O_NONBLOCK : O_WRONLY | O_APPEND | O_CREAT;
        fd.reset(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666));
    }

    // A file printer's path still names the file that is open (not removed, renamed or
    // replaced since).
    bool pathNamesOpenFile() const {
        struct stat open {
        }, named{};
        return fd && ::fstat(fd.get(), &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }

    // The job of a print command that is left (Quit, a port change, the channel given up): it
    // ends as a job does, but nobody waits for a verdict.
    void release() {
        fd.reset();
        if (command) command->finish(kCommandGrace_ms);
        command.reset();
    }

    // A print command gets this long to end once its input has ended; then its group is stopped,
    // so that neither Print nor Quit can hang on it.
    static constexpr int kCommandGrace_ms = 10000;
};

namespace {

int writeErrorNumber(const PrinterConnection& c, int err) {
    if (c.kind == PrinterKind::file) return hostErrorNumber(err, c.path);
    switch (err) {
    case EAGAIN: return dos_error::deviceTimeout;
    case ENOSPC:
        return c.kind == PrinterKind::device && c.roomIsPaper ? dos_error::outOfPaper
                                                              : dos_error::diskFull;
    case EIO: return dos_error::deviceIoError;
    default: return dos_error::deviceFault;  // ENODEV, ENXIO, EPIPE, a vanished device
    }
}

std::string describeWaitStatus(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

class PortChannel : public PrinterChannel {
public:
    PortChannel(std::shared_ptr<PrinterConnection> connection, int writeTimeout_ms)
        : connection_(std::move(connection)), writeTimeout_ms_(writeTimeout_ms) {}
    ~PortChannel() override { connection_->release(); }

    bool takesJobs() const override { return connection_->kind == PrinterKind::pipe; }
    bool jobOpen() const override { return connection_->command != nullptr; }

    void beginJob() override {
        PrinterConnection& c = *connection_;
        if (c.kind != PrinterKind::file || !c.fd || c.pathNamesOpenFile()) return;
        // Opened again (appending) at the next write: the old file is gone from its path.
        c.fd.reset();
    }

    bool endJob(const CommandWait& wait) override {
        PrinterConnection& c = *connection_;
        if (!c.command) return true;
        const PrintCommand::Outcome outcome =
            c.command->finish(PrinterConnection::kCommandGrace_ms, wait);
        c.command.reset();
        const auto failure = [&](int number, const std::string& why) {
            DosError error(number, 0, c.path + ": " + why);
            error.commandMessages = outcome.errorOutput;
            return error;
        };
        switch (outcome.ending) {
        case PrintCommand::Ending::gaveUp: return false;
        case PrintCommand::Ending::timedOut:
            throw failure(dos_error::deviceTimeout,
                          "did not end within " +
                              std::to_string(PrinterConnection::kCommandGrace_ms / 1000) + " s");
        case PrintCommand::Ending::exited: break;
        }
        if (outcome.unreadBytes > 0)
            throw failure(
                dos_error::deviceFault,
                "stopped reading with " + std::to_string(outcome.unreadBytes) + " bytes left");
        if (outcome.waitStatus != 0)
            throw failure(dos_error::deviceFault, describeWaitStatus(outcome.waitStatus));
        return true;
    }

    void write(std::string_view bytes) override {
        PrinterConnection& c = *connection_;
        if (closed_) throw DosError(dos_error::badFileName, 0, "printer channel closed");
        if (c.kind == PrinterKind::pipe) {
            if (!c.command) c.command = std::make_unique<PrintCommand>(c.path);
        } else if (!c.fd) {
            // A device or file that could not be opened is tried again: the printer may be back.
            c.openTarget();
        }
        const int fd = c.command ? c.command->input() : c.fd.get();
        if (fd < 0) throw DosError(dos_error::deviceFault, 0, c.path + ": cannot be opened");
        auto lastProgress = std::chrono::steady_clock::now();
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                lastProgress = std::chrono::steady_clock::now();
                continue;
            }
            const int err = n < 0 ? errno : EAGAIN;
            if (err == EINTR) continue;
            if (err == EAGAIN) {
                // The pipe is full: a command that has ended will never empty it.
                if (c.command && !c.command->running()) fail(EPIPE);
                if (std::chrono::steady_clock::now() - lastProgress >
                    std::chrono::milliseconds(writeTimeout_ms_))
                    fail(err);
                if (c.command) {
                    c.command->waitForInputRoom(100);
                } else {
                    waitUntilWritable(fd);
                }
                continue;
            }
            fail(err);
        }
    }

    void close() override {
        if (closed_) return;
        closed_ = true;
        connection_->release();
    }

private:
    // The parallel port driver has no poll: a short sleep stands in for it.
    static void waitUntilWritable(int fd) {
        pollfd p{fd, POLLOUT, 0};
        const auto before = std::chrono::steady_clock::now();
        poll(&p, 1, 100);
        if (std::chrono::steady_clock::now() - before < std::chrono::milliseconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    [[noreturn]] void fail(int err) {
        PrinterConnection& c = *connection_;
        const int number = writeErrorNumber(c, err);
        const bool readerGone = err == EPIPE && !c.command;
        DosError error(
            number, 0,
            readerGone ? dos_reason::outputClosed : c.path + ": write: " + std::strerror(err));
        if (c.command) {
            // A job that cannot be sent whole must not print in part: its command is stopped
            // (lp cancels the job it was given), and the next Print starts a new one.
            c.command->stop();
            error.commandMessages = c.command->errorOutput();
            c.command.reset();
        } else if (c.kind == PrinterKind::device && number == dos_error::deviceFault) {
            // A vanished device is opened again at the next write.
            c.fd.reset();
        }
        throw error;
    }

    std::shared_ptr<PrinterConnection> connection_;
    int writeTimeout_ms_;
    bool closed_ = false;
};

std::uint8_t deviceStatus(int fd) {
    int raw = 0;
    if (ioctl(fd, LPGETSTATUS, &raw) == 0) return biosPrinterStatus(raw);
    // A character device that is no printer port (a serial adapter, /dev/null) takes bytes as sent.
    return errno == ENOTTY || errno == EINVAL ? printer_status::ready : printer_status::notReady;
}

}  // namespace

PrinterTarget printerTarget(const std::string& setting) {
    if (!setting.empty() && setting[0] == '|') return {PrinterKind::pipe, setting.substr(1)};
    struct stat st {};
    // A named pipe is opened like a device, without blocking: one with no reader is not ready.
    if (setting.rfind("/dev/", 0) == 0 ||
        (stat(setting.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))))
        return {PrinterKind::device, setting};
    return {PrinterKind::file, setting};
}

std::uint8_t biosPrinterStatus(int lpStatus) {
    return static_cast<std::uint8_t>((lpStatus ^ 0x48) & 0xF8);
}

std::uint8_t PrinterPort::status() {
    std::shared_ptr<PrinterConnection> open = connection_.lock();
    switch (target_.kind) {
    case PrinterKind::pipe:
        // Between jobs no command runs; during one, a command that has ended takes no more.
        if (!open || !open->command) return printer_status::ready;
        return open->command->running() ? printer_status::ready : printer_status::notReady;
    case PrinterKind::device: {
        // Printer drivers allow one open at a time: ask through the channel's own descriptor.
        if (open && open->fd) return deviceStatus(open->fd.get());
        const UniqueFd fd(
            ::open(target_.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd) return printer_status::notReady;
        return deviceStatus(fd.get());
    }
    case PrinterKind::file: {
        if (open && open->pathNamesOpenFile()) return printer_status::ready;
        const UniqueFd fd(::open(target_.path.c_str(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
        return fd ? printer_status::ready : printer_status::notReady;
    }
    }
    return printer_status::notReady;
}

std::unique_ptr<PrinterChannel> openOutputChannel(const std::string& path, int writeTimeout_ms) {
    // A write to a pipe whose reader has gone must fail with EPIPE, not end this program.
    signal(SIGPIPE, SIG_IGN);
    auto connection = std::make_shared<PrinterConnection>();
    connection->path = path;
    struct stat st {};
    const bool device =
        ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
    connection->kind = device ? PrinterKind::device : PrinterKind::file;
    const int flags = device ? O_WRONLY | O_NONBLOCK : O_WRONLY | O_CREAT | O_TRUNC;
    connection->fd.reset(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666));
    if (!connection->fd) {
        const int err = errno;
        // A device that is not there, or a named pipe that nobody reads, is a printer that is not.
        const int number = !device || err == EACCES || err == EPERM || err == EROFS
                               ? hostErrorNumber(err, path)
                               : dos_error::deviceFault;
        throw DosError(number, 0, path + ": open: " + std::strerror(err));
    }
    int lpStatus = 0;
    connection->roomIsPaper = device && ::ioctl(connection->fd.get(), LPGETSTATUS, &lpStatus) == 0;
    return std::make_unique<PortChannel>(std::move(connection), writeTimeout_ms);
}

std::unique_ptr<PrinterChannel> PrinterPort::open() {
    auto connection = std::make_shared<PrinterConnection>();
    connection->kind = target_.kind;
    connection->path = target_.path;
    connection->openTarget();
    connection_ = connection;
    return std::make_unique<PortChannel>(std::move(connection), writeTimeout_ms_);
}

}  // namespace qm
