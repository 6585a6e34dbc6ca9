// The little message protocol between libfingerio and a virtual module served on a
// UNIX stream socket (fpmodule-sim). One request, one answer:
//   request: op (1 byte), payload length (4 bytes, little-endian), payload
//   answer:  status (4 bytes, signed, little-endian), payload length, payload
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fingerio::wire {

enum class Op : std::uint8_t {
    kIdentify = 1,    // answer: vendor and product, 16 bits each, little-endian
    kSetFeature = 2,  // payload: the report; status: bytes taken or negative
    kGetFeature = 3,  // payload: the report buffer as offered; status: count or negative
    kControl = 4,     // payload: a text command; status 0 or -1, answer: a text
};

// No message of this protocol is larger (the biggest is a 92160-byte image part).
inline constexpr std::uint32_t kMaxPayload = 1u << 20;

struct Message {
    std::int32_t head = 0;  // the op of a request, the status of an answer
    std::vector<std::uint8_t> payload;
};

bool Write(int fd, std::int32_t head, std::span<const std::uint8_t> payload, bool headIsOp);
std::optional<Message> Read(int fd, bool headIsOp);

// Connects to a socket path; -1 on failure. Reads time out after timeoutMs.
int Connect(const std::string &path, int timeoutMs);

}  // namespace fingerio::wire
