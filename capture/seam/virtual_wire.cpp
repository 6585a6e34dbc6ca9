/*
 * Carries length-prefixed messages over a UNIX stream socket: Connect yields a descriptor that the
 * caller must close, and Write and Read each move one message on it. Both ends must agree on
 * headIsOp, which makes the head one byte or four. No state is kept here, so after a failure
 * partway through a message the descriptor no longer stands at a message boundary.
 */
#include "seam/virtual_wire.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fingerio::wire {
namespace {

void PutLe32(std::uint8_t *at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool WriteAll(int fd, const std::uint8_t *data, std::size_t size) {
    while (size > 0) {
        // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error instead of a SIGPIPE that would end the process.
        ssize_t done = send(fd, data, size, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool ReadAll(int fd, std::uint8_t *data, std::size_t size) {
    while (size > 0) {
        ssize_t done = recv(fd, data, size, 0);
        if (done < 0 && errno == EINTR) continue;
        // Zero means the peer closed; a receive time-out is negative and also ends the read.
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace

bool Write(int fd, std::int32_t head, std::span<const std::uint8_t> payload, bool headIsOp) {
    if (payload.size() > kMaxPayload) return false;
    std::uint8_t prefix[8];
    std::size_t prefixSize = 0;
    if (headIsOp) {
        prefix[prefixSize++] = static_cast<std::uint8_t>(head);
    } else {
        PutLe32(prefix, static_cast<std::uint32_t>(head));
        prefixSize = 4;
    }
    PutLe32(prefix + prefixSize, static_cast<std::uint32_t>(payload.size()));
    prefixSize += 4;
    return WriteAll(fd, prefix, prefixSize) && WriteAll(fd, payload.data(), payload.size());
}

std::optional<Message> Read(int fd, bool headIsOp) {
    std::uint8_t prefix[8];
    const std::size_t headSize = headIsOp ? 1 : 4;
    if (!ReadAll(fd, prefix, headSize + 4)) return std::nullopt;
    Message message;
    message.head = headIsOp ? prefix[0] : static_cast<std::int32_t>(Le32(prefix));
    const std::uint32_t size = Le32(prefix + headSize);
    // Tested before the resize, so a corrupt length cannot ask for gigabytes.
    if (size > kMaxPayload) return std::nullopt;
    message.payload.resize(size);
    if (!ReadAll(fd, message.payload.data(), size)) return std::nullopt;
    return message;
}

int Connect(const std::string &path, int timeoutMs) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // 1500 ms becomes 1 s and 500000 µs. The limit applies to each socket call, not to a whole
    // message.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace fingerio::wire
