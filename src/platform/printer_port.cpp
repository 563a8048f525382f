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

#include "platform/host_file.h"
#include "platform/shell_command.h"

namespace qm {

struct PrinterConnection {
    PrinterKind kind = PrinterKind::file;
    std::string path;
    int fd = -1;
    pid_t pid = -1;      // pipe command, while not yet waited for
    bool ended = false;  // the pipe command has ended

    ~PrinterConnection() { release(); }

    void openTarget() {
        // A write to a command or named pipe that has no reader must fail with EPIPE, not end
        // this program.
        signal(SIGPIPE, SIG_IGN);
        if (kind == PrinterKind::pipe) {
            startCommand();
        } else {
            const int flags = kind == PrinterKind::device ? O_WRONLY | O_NONBLOCK
                                                          : O_WRONLY | O_APPEND | O_CREAT;
            fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
        }
    }

    // Whether the pipe command still runs; reaps it when it has ended.
    bool commandRunning() {
        if (pid > 0) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                ended = true;
            }
        }
        return pid > 0;
    }

    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (pid > 0) {
            // A command that does not end once its input is closed must not hang Quit or a port
            // change: it gets ten seconds, then it is stopped.
            if (!reaped(kCommandGrace_ms)) {
                ::kill(pid, SIGTERM);
                if (!reaped(1000)) {
                    ::kill(pid, SIGKILL);
                    reaped(-1);
                }
            }
            pid = -1;
            ended = true;
        }
    }

private:
    static constexpr int kCommandGrace_ms = 10000;

    // Waits up to timeout_ms (-1: no limit) for the command to end; true when it has.
    bool reaped(int timeout_ms) {
        for (int waited_ms = 0;; waited_ms += 20) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, timeout_ms < 0 ? 0 : WNOHANG);
            if (r == pid || (r < 0 && errno != EINTR)) return true;
            if (timeout_ms >= 0 && waited_ms >= timeout_ms) return false;
            if (r == 0) ::usleep(20000);
        }
    }

    void startCommand() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        const pid_t child = fork();
        if (child < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return;
        }
        if (child == 0) {
            restoreDefaultSignals();
            dup2(ends[0], STDIN_FILENO);
            // The command's own messages would land on the program's screen.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execl("/bin/sh", "sh", "-c", path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(ends[0]);
        fd = ends[1];
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        pid = child;
    }
};

namespace {

int writeErrorNumber(PrinterKind kind, int err, const std::string& path) {
    if (kind == PrinterKind::file) return hostErrorNumber(err, path);
    switch (err) {
    case EAGAIN: return dos_error::deviceTimeout;
    case ENOSPC: return kind == PrinterKind::device ? dos_error::outOfPaper : dos_error::diskFull;
    case EIO: return dos_error::deviceIoError;
    default: return dos_error::deviceFault;  // ENODEV, ENXIO, EPIPE, a vanished device
    }
}

class PrinterChannel : public DosFile {
public:
    PrinterChannel(std::shared_ptr<PrinterConnection> connection, int writeTimeout_ms)
        : connection_(std::move(connection)), writeTimeout_ms_(writeTimeout_ms) {}
    ~PrinterChannel() override { connection_->release(); }

    std::size_t read(char*, std::size_t) override {
        throw DosError(54, 0, "the printer is open for output");
    }

    void write(std::string_view bytes) override {
        PrinterConnection& c = *connection_;
        if (closed_) throw DosError(dos_error::badFileName, 0, "printer channel closed");
        // A device or file that could not be opened is tried again: the printer may be back.
        if (c.fd < 0 && c.kind != PrinterKind::pipe) c.openTarget();
        if (c.fd < 0) throw DosError(dos_error::deviceFault, 0, c.path + ": cannot be opened");
        auto lastProgress = std::chrono::steady_clock::now();
        while (!bytes.empty()) {
            const ssize_t n = ::write(c.fd, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                lastProgress = std::chrono::steady_clock::now();
                continue;
            }
            const int err = n < 0 ? errno : EAGAIN;
            if (err == EINTR) continue;
            if (err == EAGAIN) {
                if (std::chrono::steady_clock::now() - lastProgress >
                    std::chrono::milliseconds(writeTimeout_ms_))
                    fail(err);
                waitUntilWritable(c.fd);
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
        const int number = writeErrorNumber(c.kind, err, c.path);
        // A vanished device is opened again at the next write.
        if (c.kind == PrinterKind::device && number == dos_error::deviceFault) {
            ::close(c.fd);
            c.fd = -1;
        }
        throw DosError(number, 0, c.path + ": write: " + std::strerror(err));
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
        if (!open) return printer_status::ready;
        return open->commandRunning() ? printer_status::ready : printer_status::notReady;
    case PrinterKind::device: {
        // Printer drivers allow one open at a time: ask through the channel's own descriptor.
        if (open && open->fd >= 0) return deviceStatus(open->fd);
        const int fd = ::open(target_.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return printer_status::notReady;
        const std::uint8_t status = deviceStatus(fd);
        ::close(fd);
        return status;
    }
    case PrinterKind::file: {
        if (open && open->fd >= 0) return printer_status::ready;
        const int fd = ::open(target_.path.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) return printer_status::notReady;
        ::close(fd);
        return printer_status::ready;
    }
    }
    return printer_status::notReady;
}

std::unique_ptr<DosFile> PrinterPort::open() {
    auto connection = std::make_shared<PrinterConnection>();
    connection->kind = target_.kind;
    connection->path = target_.path;
    connection->openTarget();
    connection_ = connection;
    return std::make_unique<PrinterChannel>(std::move(connection), writeTimeout_ms_);
}

}  // namespace qm
