// The little message protocol between libfingerio and a virtual module served on a
// UNIX stream socket (fpmodule-sim). One request, one answer:
//   request: op (1 byte), payload length (4 bytes, little-endian), payload
//   answer:  status (4 bytes, signed, little-endian), payload length, payload
// The USB operations answer a negative errno value as the kernel's usbfs would.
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
    kDescriptor = 5,  // answer: the 18-byte USB device descriptor
    kUsbControl = 6,  // payload: request type, request, then value, index and length (16 bits
                      // each), then the data of a host-to-device stage; status: data-stage
                      // bytes; answer: the data of a device-to-host stage
    kBulkOut = 7,     // payload: endpoint, then the bytes; status: bytes taken
    kBulkIn = 8,      // payload: endpoint, then the length asked (32 bits); answer: the bytes
    kUsbAdmin = 9,    // payload: an AdminRequest, then an interface or value (32 bits); status 0
};

// Requests about a USB device rather than transfers to it.
enum class AdminRequest : std::uint8_t {
    kDetachDriver = 1,  // the kernel's driver lets go of the interface
    kAttachDriver = 2,
    kClaimInterface = 3,
    kReleaseInterface = 4,
    kSetConfiguration = 5,
    kSetInterface = 6,  // value: interface in the low 16 bits, alternate setting above
    kClearHalt = 7,     // value: the endpoint
    kReset = 8,
};

// The wire's little-endian payload fields.
inline std::uint32_t Le32(const std::uint8_t *at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}
inline std::uint16_t Le16(const std::uint8_t *at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
inline void AppendLe16(std::vector<std::uint8_t> &to, unsigned value) {
    to.push_back(static_cast<std::uint8_t>(value));
    to.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void AppendLe32(std::vector<std::uint8_t> &to, std::uint32_t value) {
    AppendLe16(to, value & 0xFFFF);
    AppendLe16(to, value >> 16);
}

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
