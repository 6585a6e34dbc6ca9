/*
 * Runs a virtual module behind a UNIX socket and, for a serial module, a pseudo-terminal as well.
 * Start opens the descriptors and launches one thread, where Serve polls them all and passes each
 * client's request through Answer to AnswerRequest, and terminal bytes through PumpTerminal. Once
 * that thread runs, the module is used from it alone, so there is no lock. Stop wakes the thread
 * through a pipe and joins it before closing what it used. SendControl is the client's end: it
 * connects, sends one command and reads one answer.
 */
#include "module/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "seam/virtual_wire.h"

namespace fpsim {
namespace {

using fingerio::wire::Op;

constexpr int kControlTimeoutMs = 10000;
// The most taken from the terminal in one pass. Anything beyond it stays queued, and the next poll
// reports the terminal readable again.
constexpr std::size_t kTerminalChunk = 4096;

// The line speed of a rate, or B0 for one that a terminal cannot carry.
speed_t SpeedOf(int rate) {
    switch (rate) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// Replaces a stale file of ours at `path`; refuses anything else.
bool ClearPath(const std::string &path, bool socket, std::string &error) {
    struct stat status {};
    // lstat looks at the link itself, so a link left pointing at a terminal that is gone is still
    // found. A failure counts as a free path; a real obstacle then shows when the caller binds or
    // links.
    if (lstat(path.c_str(), &status) != 0) return true;
    if (socket ? !S_ISSOCK(status.st_mode) : !S_ISLNK(status.st_mode)) {
        error = path + " exists and is not a " + (socket ? "socket" : "link");
        return false;
    }
    unlink(path.c_str());
    return true;
}

// Low byte first: 0x1234 becomes 34 12.
std::vector<std::uint8_t> Byte16(unsigned value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

}  // namespace

ModuleServer::ModuleServer(std::unique_ptr<Module> module, std::string socketPath, std::string terminalLink)
    : module_(std::move(module)), path_(std::move(socketPath)), terminalLink_(std::move(terminalLink)) {}

// A std::thread destroyed while joinable ends the program, and Serve uses this object, so the
// thread must be joined first.
ModuleServer::~ModuleServer() { Stop(); }

bool ModuleServer::Start(std::string &error) {
    sockaddr_un address{};
    // The path needs room for its closing null too, which the copy below includes, so a path
    // exactly as long as sun_path is refused.
    if (path_.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path_;
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    if (!ClearPath(path_, true, error)) return false;
    if (module_->config.kind == Kind::kSerial && !OpenTerminal(error)) return false;
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The pipe comes last in the chain, so on any failure here there are no pipe ends to close.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        // The message is made before the closes below, which may change errno.
        error = "cannot serve on " + path_ + ": " + std::strerror(errno);
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
        CloseTerminal();
        return false;
    }
    // Started last, because Serve reads the descriptors without any lock and must find them all in
    // place.
    thread_ = std::thread([this] { Serve(); });
    return true;
}

bool ModuleServer::OpenTerminal(std::string &error) {
    if (terminalLink_.empty()) {
        error = "a serial module needs a link for its terminal";
        return false;
    }
    if (!ClearPath(terminalLink_, false, error)) return false;
    // Non-blocking, so that a host which stops reading cannot hold up the one thread that also
    // serves the sockets.
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // The other side can be opened only after grantpt and unlockpt. A failure leaves the name null
    // and terminalHeld_ at -1, so the test below stops before symlink would use the name.
    const char *name =
        terminal_ >= 0 && grantpt(terminal_) == 0 && unlockpt(terminal_) == 0 ? ptsname(terminal_) : nullptr;
    // With no holder on this side, the master would report a hang-up whenever the last host
    // closed, and poll would return at once again and again.
    if (name) terminalHeld_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminalHeld_ < 0 || symlink(name, terminalLink_.c_str()) != 0) {
        error = "cannot make a terminal at " + terminalLink_ + ": " + std::strerror(errno);
        CloseTerminal();
        return false;
    }
    // Raw from the start, at the module's rate, until a host sets its own.
    termios settings{};
    // Raw mode also means no echo; with echo on, the module's answers would come back to it as
    // input.
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetspeed(&settings, SpeedOf(module_->SerialRate()));
    tcsetattr(terminalHeld_, TCSANOW, &settings);
    return true;
}

void ModuleServer::CloseTerminal() {
    // A repeated call does nothing, as does one for a module without a terminal. Serve closes the
    // terminal on unplugging, and Stop calls this again later.
    if (terminal_ < 0 && terminalHeld_ < 0) return;
    if (terminalHeld_ >= 0) close(terminalHeld_);
    if (terminal_ >= 0) close(terminal_);
    terminal_ = terminalHeld_ = -1;
    unlink(terminalLink_.c_str());
}

// Bytes that came down the line reach the module only when the host's line runs at the
// module's rate: at another rate they are noise the module never makes out.
void ModuleServer::PumpTerminal(bool readable, bool writable) {
    if (readable) {
        std::array<std::uint8_t, kTerminalChunk> bytes;
        const ssize_t count = read(terminal_, bytes.data(), bytes.size());
        termios line{};
        // The held side shows the settings a host made, since both opens share one line. The bytes
        // are already read by now, so with the module at 57600 and the host at 9600 they are
        // dropped, not kept for a later change of rate.
        if (count > 0 && tcgetattr(terminalHeld_, &line) == 0 && cfgetospeed(&line) == SpeedOf(module_->SerialRate())) {
            module_->SerialIn({bytes.data(), static_cast<std::size_t>(count)});
            const auto answer = module_->SerialOut();
            toTerminal_.insert(toTerminal_.end(), answer.begin(), answer.end());
        }
    }
    // Tried right after a read too, without waiting for POLLOUT. If 4000 of 10000 bytes are
    // accepted, 6000 stay queued and Serve asks for POLLOUT; a failed write leaves the whole
    // queue.
    if ((writable || readable) && !toTerminal_.empty()) {
        const ssize_t count = write(terminal_, toTerminal_.data(), toTerminal_.size());
        if (count > 0) toTerminal_.erase(toTerminal_.begin(), toTerminal_.begin() + count);
    }
}

void ModuleServer::Stop() {
    // Not joinable means never started or already stopped, so Stop may be called more than once.
    if (!thread_.joinable()) return;
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
    // Joined before the closes, or the thread could poll a closed descriptor or one whose number
    // had been reused.
    thread_.join();
    if (listener_ >= 0) close(listener_);
    close(wake_[0]);
    close(wake_[1]);
    unlink(path_.c_str());
    CloseTerminal();
    listener_ = -1;
}

void ModuleServer::Serve() {
    std::vector<int> clients;
    for (;;) {
        // Rebuilt each round, with the wake pipe, listener and terminal at fixed places and
        // clients from index 3. poll skips negative descriptors, so a missing terminal needs no
        // special case. POLLOUT is asked for only with bytes waiting; otherwise a writable
        // terminal would keep the loop spinning.
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0},
                                    {listener_, POLLIN, 0},
                                    {terminal_, static_cast<short>(POLLIN | (toTerminal_.empty() ? 0 : POLLOUT)), 0}};
        for (int client : clients) watched.push_back({client, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents) break;
        if (watched[1].revents & POLLIN) {
            // A new client joins `clients` but not `watched`, so its first request is served in
            // the next round.
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) clients.push_back(client);
        }
        if (terminal_ >= 0 && watched[2].revents)
            PumpTerminal(watched[2].revents & POLLIN, watched[2].revents & POLLOUT);
        // Walks the snapshot, which is why erasing from `clients` inside the loop is harmless.
        for (std::size_t i = 3; i < watched.size(); ++i) {
            if (!watched[i].revents) continue;
            // A client that hung up with data still queued is answered first; it is dropped once
            // no input is reported or Answer fails.
            if (!(watched[i].revents & POLLIN) || !Answer(watched[i].fd)) {
                close(watched[i].fd);
                std::erase(clients, watched[i].fd);
            }
        }
        // Checked after the requests, so the command that unplugs the module still gets its
        // answer. Afterwards only the wake pipe is left to poll, and the thread sleeps until Stop.
        if (module_->unplugged()) {
            // Gone from the bus: every connection drops, and nothing new reaches it.
            for (int client : clients) close(client);
            clients.clear();
            CloseTerminal();
            close(listener_);
            listener_ = -1;
            unlink(path_.c_str());
        }
    }
    for (int client : clients) close(client);
}

bool ModuleServer::Answer(int client) {
    auto request = fingerio::wire::Read(client, true);
    if (!request) return false;
    const fingerio::wire::Message answer = AnswerRequest(*module_, std::move(*request));
    return fingerio::wire::Write(client, answer.head, answer.payload, false);
}

fingerio::wire::Message AnswerRequest(Module &module, fingerio::wire::Message request) {
    const auto &in = request.payload;
    fingerio::wire::Message answer;
    switch (static_cast<Op>(request.head)) {
    case Op::kIdentify:
        answer.payload = Byte16(module.Vendor());
        for (auto byte : Byte16(module.Product())) answer.payload.push_back(byte);
        break;
    case Op::kSetFeature:
        answer.head = module.SetFeature(in);
        break;
    case Op::kGetFeature:
        // The request's buffer becomes the answer's. `in` refers to the vector moved from, so it
        // must not be read after this.
        answer.payload = std::move(request.payload);
        answer.head = module.GetFeature(answer.payload);
        // A positive status is the byte count: 5 keeps five bytes, while 0 or an error keeps none.
        answer.payload.resize(answer.head > 0 ? static_cast<std::size_t>(answer.head) : 0);
        break;
    case Op::kControl: {
        const std::string text = module.Control({reinterpret_cast<const char *>(in.data()), in.size()});
        // Only the start of the text is tested, and the whole text goes back whether the command
        // succeeded or not.
        answer.head = text.rfind("ok", 0) == 0 ? 0 : -1;
        answer.payload.assign(text.begin(), text.end());
        break;
    }
    case Op::kDescriptor:
        answer.payload = module.DeviceDescriptor();
        break;
    case Op::kUsbControl: {
        // The first 8 bytes are a USB setup packet: request type, request, then value, index and
        // length as 16-bit numbers, low byte first.
        if (in.size() < 8) {
            answer.head = -EINVAL;
            break;
        }
        const unsigned length = fingerio::wire::Le16(&in[6]);
        answer.payload.assign(length, 0);
        // Bit 7 of the request type means module to host. Without it the host's data is copied in,
        // cut or zero-filled to the stated length: 3 bytes sent for a length of 8 leave five
        // zeros.
        if (!(in[0] & 0x80))
            std::copy_n(in.begin() + 8, std::min<std::size_t>(length, in.size() - 8), answer.payload.begin());
        answer.head =
            module.UsbControl(in[0], in[1], fingerio::wire::Le16(&in[2]), fingerio::wire::Le16(&in[4]), answer.payload);
        if (!(in[0] & 0x80) || answer.head < 0) answer.payload.clear();
        break;
    }
    case Op::kBulkOut:
        // The first byte is the endpoint and the rest is data, so an endpoint alone is an empty
        // transfer.
        answer.head = in.empty() ? -EINVAL : module.BulkOut(in[0], std::span(in).subspan(1));
        break;
    case Op::kBulkIn:
        // One byte of endpoint, then the wanted length in four bytes.
        answer.head = in.size() < 5 ? -EINVAL : module.BulkIn(in[0], fingerio::wire::Le32(&in[1]), answer.payload);
        break;
    case Op::kUsbAdmin:
        answer.head = in.size() < 5 ? -EINVAL : module.UsbAdmin(in[0], fingerio::wire::Le32(&in[1]));
        break;
    default:
        answer.head = -1;
    }
    return answer;
}

std::optional<std::string> SendControl(const std::string &socketPath, const std::string &command, std::string &error) {
    const int fd = fingerio::wire::Connect(socketPath, kControlTimeoutMs);
    if (fd < 0) {
        error = "cannot reach a virtual module at " + socketPath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::optional<std::string> answer;
    const std::span bytes(reinterpret_cast<const std::uint8_t *>(command.data()), command.size());
    if (fingerio::wire::Write(fd, static_cast<std::int32_t>(Op::kControl), bytes, true)) {
        // The status in the reply's head is not looked at, so a refused command also returns its
        // text.
        if (auto reply = fingerio::wire::Read(fd, false))
            answer = std::string(reply->payload.begin(), reply->payload.end());
    }
    close(fd);
    if (!answer) error = "no answer from the virtual module at " + socketPath;
    return answer;
}

}  // namespace fpsim
