// The serial port layer: one terminal per process, opened raw with line settings,
// read and written with time-outs that follow the bit rate.
#include "transport/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "fingerio/serial.h"

namespace fingerio::serial {
namespace {

constexpr const char *kDefaultPattern = "/dev/ttyS%d";
constexpr std::size_t kMaxPathLength = 4095;
constexpr int kHighestPort = 7;
// A byte with a start bit, 8 data bits and two stop bits takes 11 bits on the line, so 20 allows
// nearly twice the ideal time.
constexpr long long kBitsPerByteAllowed = 20;
constexpr std::chrono::seconds kTimeoutBase{2};
constexpr int kLowestRate = 50;  // the time-out's rate when the line is set to 0
constexpr std::size_t kFileChunk = 1024;
constexpr std::size_t kDrainedAtOnce = 255;

struct Rate {
    int bitsPerSecond;
    speed_t speed;
};
constexpr std::array<Rate, 16> kRates{{{0, B0},
                                       {50, B50},
                                       {75, B75},
                                       {110, B110},
                                       {134, B134},
                                       {150, B150},
                                       {200, B200},
                                       {300, B300},
                                       {600, B600},
                                       {1200, B1200},
                                       {2400, B2400},
                                       {9600, B9600},
                                       {19200, B19200},
                                       {38400, B38400},
                                       {57600, B57600},
                                       {115200, B115200}}};

// A rate outside the table falls back to 9600: OpenCOMEx with multiplier 3 asks for 28800 and gets
// B9600.
speed_t SpeedOf(int rate) {
    for (const Rate &r : kRates)
        if (r.bitsPerSecond == rate) return r.speed;
    return B9600;
}

int RateOf(speed_t speed) {
    for (const Rate &r : kRates)
        if (r.speed == speed) return r.bitsPerSecond;
    return 9600;
}

// An open terminal and the settings found on it, restored when it closes.
class Port {
public:
    Port(int fd, const termios &found, const termios &applied) : fd_(fd), found_(found), applied_(applied) {}
    // Runs when the last holder lets go of the port. TCSADRAIN waits until written output has been
    // sent, so the old settings cannot garble its tail.
    ~Port() {
        tcsetattr(fd_, TCSADRAIN, &found_);
        close(fd_);
    }
    // A copy would restore the settings and close the descriptor a second time.
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    int fd() const { return fd_; }
    // The rate comes from the settings applied, so it is the one in force after any fallback to
    // 9600, not the one asked for.
    int rate() const { return RateOf(cfgetospeed(&applied_)); }

private:
    int fd_;
    termios found_;
    termios applied_;
};

// Guards the pointer gPort only. Reads and writes run outside it, so a slow transfer does not
// block other callers.
std::mutex gLock;
std::shared_ptr<Port> gPort;
// The port's descriptor for the input-signal handler while a file is sent.
std::atomic<int> gSignalledFd{-1};

// The caller's copy keeps the descriptor open until its call ends, even if another thread closes
// or replaces the port meanwhile.
std::shared_ptr<Port> CurrentPort() {
    std::lock_guard guard(gLock);
    return gPort;
}

void ReplacePort(std::shared_ptr<Port> port) {
    std::lock_guard guard(gLock);
    gPort.swap(port);
}  // the port replaced closes here, outside the lock

// A pattern is a path with exactly one "%d" and no other conversion ("%%" is a %).
bool ValidPattern(const std::string &pattern) {
    // An overlong pattern is refused before anything is built from it.
    if (pattern.empty() || pattern.size() > kMaxPathLength) return false;
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // Both characters of "%%" are skipped, so the second cannot start a conversion:
        // "/dev/a%%d" holds no "%d" and is refused.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            ++conversions;
            ++i;
        } else {
            return false;
        }
    }
    return conversions == 1;
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // poll takes a negative time-out as "wait for ever", so a deadline already past becomes 0, a
    // single check. The upper bound keeps the value within an int.
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits for the port to become ready for `events`: 1 ready, 0 at the deadline, -1 when
// the line is gone.
int WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = poll(&watched, 1, MillisecondsUntil(deadline));
        // A signal restarts the wait with the time that is left, not the full time. This matters
        // while SendFile runs, when SIGIO can interrupt poll.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) return 0;
        // Readiness is tested before hang-up, so bytes that arrived before the line went can still
        // be read.
        if (watched.revents & events) return 1;
        return -1;  // hung up or in error, with nothing to read or room to write
    }
}

// Runs as a signal handler, so it uses only read and an atomic, and puts errno back for the code
// it interrupted.
void DrainInput(int) {
    const int saved = errno;
    const int fd = gSignalledFd.load();
    std::array<unsigned char, kDrainedAtOnce> discarded;
    if (fd >= 0) (void)!read(fd, discarded.data(), discarded.size());
    errno = saved;
}

// While a file is sent, input that arrives is drained by a SIGIO handler. The
// previous handler and the port's flags come back when the sending ends, so that
// replies after it reach their reader.
class InputDiscarded {
public:
    // Only records the present flags and handler; nothing changes until Arm. Holding the port
    // keeps the descriptor valid for the destructor.
    explicit InputDiscarded(std::shared_ptr<Port> port) : port_(std::move(port)) {
        flags_ = fcntl(port_->fd(), F_GETFL);
        sigaction(SIGIO, nullptr, &previous_);
    }
    ~InputDiscarded() {
        if (!armed_) return;
        // Signals are switched off before the old handler returns, since the default action of
        // SIGIO would end the process.
        fcntl(port_->fd(), F_SETFL, flags_);
        sigaction(SIGIO, &previous_, nullptr);
        gSignalledFd.store(-1);
    }
    InputDiscarded(const InputDiscarded &) = delete;
    InputDiscarded &operator=(const InputDiscarded &) = delete;

    void Arm() {
        if (armed_) return;
        armed_ = true;
        // The descriptor is stored before the handler is installed, and the handler is in place
        // before O_ASYNC is set, so a first signal finds both ready.
        gSignalledFd.store(port_->fd());
        struct sigaction action {};
        action.sa_handler = DrainInput;
        sigemptyset(&action.sa_mask);
        sigaction(SIGIO, &action, nullptr);
        // Non-blocking stays on, so that the writes keep their time-out.
        fcntl(port_->fd(), F_SETFL, O_ASYNC | O_NONBLOCK);
        // SIGIO goes to the owner of the descriptor, so the process must name itself to receive
        // it.
        fcntl(port_->fd(), F_SETOWN, getpid());
    }

private:
    std::shared_ptr<Port> port_;
    int flags_ = 0;
    struct sigaction previous_ {};
    bool armed_ = false;
};

int CurrentRate() {
    const auto port = CurrentPort();
    return port ? port->rate() : 9600;
}

}  // namespace

namespace {

tcflag_t CharacterSize(int databit) {
    switch (databit) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

}  // namespace

// Builds the settings from zero and not from those found on the line, so nothing a previous user
// left there carries over.
termios LineSettings(int baudrate, int databit, const char *stopbit, char parity) {
    termios settings{};
    cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~CSIZE;
    settings.c_cflag |= CharacterSize(databit);
    settings.c_cflag &= ~(PARENB | PARODD);
    if (parity == 'E') settings.c_cflag |= PARENB;
    // Odd parity needs both flags: PARENB turns parity on and PARODD selects odd. PARENB alone
    // means even.
    if (parity == 'O') settings.c_cflag |= PARENB | PARODD;
    if (stopbit && std::strcmp(stopbit, "2") == 0)
        settings.c_cflag |= CSTOPB;
    else
        settings.c_cflag &= ~CSTOPB;
    settings.c_oflag = 0;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 1;
    cfsetispeed(&settings, SpeedOf(baudrate));
    cfsetospeed(&settings, SpeedOf(baudrate));
    return settings;
}

// An unset or empty variable selects the default pattern. The path is put together by hand, so the
// configured text never serves as a printf format.
std::optional<std::string> DevicePath(int port) {
    const char *configured = std::getenv("FINGERIO_SERIAL_PATH");
    const std::string pattern = configured && *configured ? configured : kDefaultPattern;
    if (!ValidPattern(pattern)) return std::nullopt;
    // Ports 1 to 7 keep their number and anything else becomes 0: with the default pattern, port 2
    // gives /dev/ttyS2 and port 8 gives /dev/ttyS0.
    const int number = port >= 1 && port <= kHighestPort ? port : 0;
    std::string path;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Looking one character ahead is within bounds because ValidPattern lets no '%' stand
        // last; one not followed by 'd' is the first of a "%%".
        if (pattern[i] == '%' && pattern[i + 1] == 'd') {
            path += std::to_string(number);
            ++i;
        } else if (pattern[i] == '%') {
            path += '%';
            ++i;
        } else {
            path += pattern[i];
        }
    }
    return path;
}

Clock::duration TransferTimeout(long long bytes) {
    // A line set to 0 would divide by zero, so the rate is at least 50. With no port open, 9600 is
    // assumed.
    const int rate = std::max(CurrentRate(), kLowestRate);
    // The division drops fractions of a second: 1024 bytes at 9600 give 20480 / 9600 = 2, plus 2,
    // so 4 seconds. A single byte gets just the 2-second base.
    return std::chrono::seconds(std::max(bytes, 0LL) * kBitsPerByteAllowed / rate) + kTimeoutBase;
}

int ReadByteBefore(Clock::time_point deadline, unsigned char &byte) {
    const auto port = CurrentPort();
    if (!port) return -1;
    for (;;) {
        const int ready = WaitFor(port->fd(), POLLIN, deadline);
        if (ready <= 0) return ready;
        const ssize_t count = read(port->fd(), &byte, 1);
        if (count == 1) return 1;
        // Readiness can pass before the read, so EAGAIN goes back to waiting, still against the
        // same deadline.
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return -1;  // end of the line or an error: the device is gone
    }
}

void DiscardInput() {
    if (const auto port = CurrentPort()) tcflush(port->fd(), TCIFLUSH);
}

}  // namespace fingerio::serial

using namespace fingerio::serial;

extern "C" {

// A bad pattern returns before the port in use is touched. Any later failure leaves no port open,
// because the old one has been given up by then.
int OpenComPort(int ComPort, int baudrate, int databit, const char *stopbit, char parity) {
    const auto path = DevicePath(ComPort);
    if (!path) {
        std::fprintf(stderr, "cannot open port: FINGERIO_SERIAL_PATH must be a path with one %%d\n");
        return -1;
    }
    // One port per process: one still open closes first (rather than leak), so that the
    // settings it restores are the ones this open finds, not ones it overwrites.
    CloseComPort();
    // O_NOCTTY keeps the line from becoming the controlling terminal. O_NONBLOCK keeps the open
    // from waiting for a carrier and leaves all waiting to poll and its deadlines.
    const int fd = open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open port %s\n", path->c_str());
        return -1;
    }
    termios found{};
    const termios applied = LineSettings(baudrate, databit, stopbit, parity);
    // The settings found are read before the new ones are applied, as Port needs them for the
    // restore.
    if (tcgetattr(fd, &found) != 0 || tcflush(fd, TCIFLUSH) != 0 || tcsetattr(fd, TCSANOW, &applied) != 0) {
        std::fprintf(stderr, "\nport %s cannot set baudrate at %d\n", path->c_str(), baudrate);
        // No Port owns the descriptor yet, so it is closed by hand.
        close(fd);
        return -1;
    }
    ReplacePort(std::make_shared<Port>(fd, found, applied));
    return 0;
}

void CloseComPort(void) { ReplacePort(nullptr); }

// Drops unsent output as well as unread input, unlike DiscardInput, which leaves output alone.
void ClearComPort(void) {
    if (const auto port = CurrentPort()) tcflush(port->fd(), TCIOFLUSH);
}

// Does a single read once data is there, so it may return fewer bytes than asked; callers must
// check the count. A time-out gives -1, where ReadByteBefore gives 0.
int ReadComPort(unsigned char *data, int datalength) {
    const auto port = CurrentPort();
    if (!port || !data || datalength <= 0) return -1;
    if (WaitFor(port->fd(), POLLIN, Clock::now() + TransferTimeout(datalength)) <= 0) return -1;
    ssize_t count;
    do count = read(port->fd(), data, static_cast<std::size_t>(datalength));
    while (count < 0 && errno == EINTR);
    return static_cast<int>(count);
}

// Returns the number of bytes the terminal accepted, so failure shows as a count below datalength
// and never as a negative value. One deadline covers the whole transfer, not each write.
int WriteComPort(const unsigned char *data, int datalength) {
    if (datalength <= 0) return 0;
    const auto port = CurrentPort();
    if (!port || !data) return 0;
    const auto deadline = Clock::now() + TransferTimeout(datalength);
    int written = 0;
    while (written < datalength) {
        const int ready = WaitFor(port->fd(), POLLOUT, deadline);
        if (ready <= 0) {
            // Output still queued is dropped, so that the tail of an abandoned transfer does not
            // go out later.
            tcflush(port->fd(), TCOFLUSH);
            return written;
        }
        const ssize_t count = write(port->fd(), data + written, static_cast<std::size_t>(datalength - written));
        if (count > 0)
            written += static_cast<int>(count);
        else if (count < 0 && errno != EAGAIN && errno != EINTR) {
            tcflush(port->fd(), TCOFLUSH);
            return written;  // the line is gone: waiting longer would not help
        }
    }
    return written;
}

// Sends the file in chunks of up to 1024 bytes: 2500 bytes go as 1024, 1024 and 452. An empty file
// returns 0 even with no port open, as no write is tried.
int SendFile(const char *pathname, int echo) {
    const int file = pathname ? open(pathname, O_RDONLY | O_CLOEXEC) : -1;
    if (file < 0) {
        std::printf("SendFile: cannot open the file: %s\n", std::strerror(pathname ? errno : EINVAL));
        return -1;
    }
    const auto port = CurrentPort();
    std::optional<InputDiscarded> discarding;
    if (port) discarding.emplace(port);
    std::array<unsigned char, kFileChunk> chunk;
    for (;;) {
        const ssize_t count = read(file, chunk.data(), chunk.size());
        // Both the end of the file and a read error leave here; the destructor of discarding then
        // restores the port's flags and the SIGIO handler.
        if (count == 0 || count < 0) {
            std::fflush(stdout);
            std::fflush(stderr);
            close(file);
            return count == 0 ? 0 : -1;
        }
        if (echo) std::fwrite(chunk.data(), 1, static_cast<std::size_t>(count), stdout);
        const int written = WriteComPort(chunk.data(), static_cast<int>(count));
        // With no port open WriteComPort returns 0, so the first chunk already ends here.
        if (written < count) {
            std::fprintf(stderr, "write %d bytes for %d bytes\n", written, static_cast<int>(count));
            std::fprintf(stderr, "To CloseComPort()\n");
            // The flags and handler are restored while the descriptor is still open, before the
            // port is given up.
            discarding.reset();
            CloseComPort();
            close(file);
            std::printf("CloseComPort completed\n");
            return -1;
        }
        // Draining starts only after the first chunk has been written; later rounds find it armed
        // and change nothing.
        if (discarding) discarding->Arm();
    }
}

}  // extern "C"
