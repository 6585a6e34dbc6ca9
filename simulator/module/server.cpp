#include "module/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "transport/virtual_wire.h"

namespace fpsim {
namespace {

using fingerio::wire::Op;

constexpr int kControlTimeoutMs = 10000;

}  // namespace

ModuleServer::ModuleServer(std::unique_ptr<Module> module, std::string socketPath)
    : module_(std::move(module)), path_(std::move(socketPath)) {}

ModuleServer::~ModuleServer() { Stop(); }

bool ModuleServer::Start(std::string &error) {
    sockaddr_un address{};
    if (path_.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path_;
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    struct stat status {};
    if (lstat(path_.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            error = path_ + " exists and is not a socket";
            return false;
        }
        unlink(path_.c_str());
    }
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        error = "cannot serve on " + path_ + ": " + std::strerror(errno);
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
        return false;
    }
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void ModuleServer::Stop() {
    if (!thread_.joinable()) return;
    const char stop = 1;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
    unlink(path_.c_str());
    listener_ = -1;
}

void ModuleServer::Serve() {
    std::vector<int> clients;
    for (;;) {
        std::vector<pollfd> watched{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (int client : clients) watched.push_back({client, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (watched[0].revents) break;
        if (watched[1].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) clients.push_back(client);
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents) continue;
            if (!(watched[i].revents & POLLIN) || !Answer(watched[i].fd)) {
                close(watched[i].fd);
                std::erase(clients, watched[i].fd);
            }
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
    fingerio::wire::Message answer;
    switch (static_cast<Op>(request.head)) {
    case Op::kIdentify:
        answer.payload = {static_cast<std::uint8_t>(module.Vendor()), static_cast<std::uint8_t>(module.Vendor() >> 8),
                          static_cast<std::uint8_t>(module.Product()), static_cast<std::uint8_t>(module.Product() >> 8)};
        break;
    case Op::kSetFeature:
        answer.head = module.SetFeature(request.payload);
        break;
    case Op::kGetFeature:
        answer.payload = std::move(request.payload);
        answer.head = module.GetFeature(answer.payload);
        answer.payload.resize(answer.head > 0 ? static_cast<std::size_t>(answer.head) : 0);
        break;
    case Op::kControl: {
        const std::string text = module.Control({reinterpret_cast<const char *>(request.payload.data()),
                                                 request.payload.size()});
        answer.head = text.rfind("ok", 0) == 0 ? 0 : -1;
        answer.payload.assign(text.begin(), text.end());
        break;
    }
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
        if (auto reply = fingerio::wire::Read(fd, false)) answer = std::string(reply->payload.begin(), reply->payload.end());
    }
    close(fd);
    if (!answer) error = "no answer from the virtual module at " + socketPath;
    return answer;
}

}  // namespace fpsim
