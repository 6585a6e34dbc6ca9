// HID devices that are virtual modules served on UNIX sockets (fpmodule-sim). Each
// socket of the comma-separated list is one device; its path is the device path.
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "seam/virtual_wire.h"
#include "transport/hid_backend.h"

namespace fingerio::hid {
namespace {

// Longer than any modelled module delay, short enough that a dead simulator does not
// hang the library.
constexpr int kAnswerLimitMs = 10000;

// Owns one socket for its lifetime. Copies are barred because each would close the same
// descriptor.
class Connection {
public:
    explicit Connection(const std::string &path) : fd_(wire::Connect(path, kAnswerLimitMs)) {}
    ~Connection() {
        if (fd_ >= 0) close(fd_);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool Open() const { return fd_ >= 0; }
    // Each request is followed by reading its answer, so the two must alternate on the socket. A
    // failed write or read gives nothing; callers check Open first.
    std::optional<wire::Message> Ask(wire::Op op, std::span<const std::uint8_t> payload) const {
        if (!wire::Write(fd_, static_cast<std::int32_t>(op), payload, true)) return std::nullopt;
        return wire::Read(fd_, false);
    }

private:
    int fd_;
};

// The answer carries vendor and product as two 16-bit numbers, low byte first: 0x34, 0x12 reads as
// 0x1234. Zero for both accepts any device, but a single zero is compared like any other number.
bool HasIdentity(const Connection &connection, std::uint16_t vendor, std::uint16_t product) {
    auto answer = connection.Ask(wire::Op::kIdentify, {});
    if (!answer || answer->head != 0 || answer->payload.size() < 4) return false;
    const auto &p = answer->payload;
    if (vendor == 0 && product == 0) return true;
    return (p[0] | (p[1] << 8)) == vendor && (p[2] | (p[3] << 8)) == product;
}

class SocketDevice final : public Device {
public:
    explicit SocketDevice(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

    int SendFeatureReport(std::span<const std::uint8_t> report) override {
        auto answer = connection_->Ask(wire::Op::kSetFeature, report);
        // The head of the answer is passed on as it is; the transport takes a negative one as
        // failure.
        return answer ? answer->head : -1;
    }
    int GetFeatureReport(std::span<std::uint8_t> report) override {
        // The whole buffer goes out as the request, so the module sees the identifier in byte 0
        // and the size wanted.
        auto answer = connection_->Ask(wire::Op::kGetFeature, report);
        if (!answer || answer->head < 0) return -1;
        // A longer answer is cut to the caller's buffer; a shorter one leaves the rest of it
        // unchanged.
        const std::size_t count = std::min(answer->payload.size(), report.size());
        std::copy_n(answer->payload.begin(), count, report.begin());
        return static_cast<int>(count);
    }

private:
    std::unique_ptr<Connection> connection_;
};

class SocketBackend final : public Backend {
public:
    // Empty entries are dropped, so "a,,b" gives two paths. Spaces are kept as part of a path.
    explicit SocketBackend(const std::string &socketList) {
        std::stringstream list(socketList);
        std::string path;
        while (std::getline(list, path, ','))
            if (!path.empty()) paths_.push_back(path);
    }
    // There is no shared library to start or stop: each device holds its own connection.
    int Init() override { return 0; }
    void Exit() override {}
    std::vector<std::string> Enumerate(std::uint16_t vendor, std::uint16_t product) override {
        std::vector<std::string> found;
        for (const auto &path : paths_) {
            // The connection lasts for this check only, so OpenPath connects anew. Sockets that do
            // not answer are left out and later ones move up: if the second of three is dead, the
            // third has index 1.
            Connection connection(path);
            if (connection.Open() && HasIdentity(connection, vendor, product)) found.push_back(path);
        }
        return found;
    }
    std::unique_ptr<Device> OpenPath(const std::string &path) override {
        auto connection = std::make_unique<Connection>(path);
        if (!connection->Open()) return nullptr;
        return std::make_unique<SocketDevice>(std::move(connection));
    }
    std::unique_ptr<Device> Open(std::uint16_t vendor, std::uint16_t product) override {
        for (const auto &path : paths_) {
            auto connection = std::make_unique<Connection>(path);
            // The first match wins, and the device keeps the connection that was just identified.
            // Those that do not match close as the loop goes on.
            if (connection->Open() && HasIdentity(*connection, vendor, product))
                return std::make_unique<SocketDevice>(std::move(connection));
        }
        return nullptr;
    }

private:
    std::vector<std::string> paths_;
};

}  // namespace

std::unique_ptr<Backend> MakeSocketBackend(const std::string &socketList) {
    return std::make_unique<SocketBackend>(socketList);
}

}  // namespace fingerio::hid
