// The command exchange and the packet-by-packet data phases that every module command
// is built from.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "codes/result_codes.h"
#include "fingerio/protocol.h"

namespace fingerio::protocol {

// Content of a command package: the code, then parameters (two-byte ones high byte
// first). Remembers when more was added than a package holds.
class Content {
public:
    explicit Content(std::uint8_t code) { Byte(code); }
    Content &Byte(int value);
    Content &Be16(int value);
    Content &Bytes(const unsigned char *data, int count);
    std::span<const std::uint8_t> View() const { return {bytes_.data(), size_}; }
    bool Overflowed() const { return overflowed_; }

private:
    std::array<std::uint8_t, MAX_PACKAGE_SIZE - HEAD_LENGTH> bytes_{};
    std::size_t size_ = 0;
    bool overflowed_ = false;
};

// A reply package as received.
struct Reply {
    std::array<std::uint8_t, MAX_PACKAGE_SIZE> package{};
    // A reply package with a confirmation code arrived ("always" outputs are read then).
    bool received = false;

    int Be16At(int offset) const { return (package[offset] << 8) | package[offset + 1]; }
    int ByteAt(int offset) const { return package[offset]; }
    // The reply parameters from offset 4: LEN - 3 bytes.
    int DataLength() const;
    const std::uint8_t *Data() const { return package.data() + 4; }
};

// Sends a command and reads its reply: 0; 6 for content that does not fit a package;
// the send or receive failure; 9 when no reply package came; the confirmation code.
int Exchange(void *handle, unsigned address, const Content &content, Reply &reply);
// Sends a command without reading anything.
int SendCommand(void *handle, unsigned address, const Content &content);
// Reads and checks one reply package.
int ReadReply(void *handle, Reply &reply);

struct PacketPhase {
    bool timeLimited = false;                // APP_TIME_OUT for the whole phase, and no data is a failure
    int errorCode = result::kReceiveFailed;  // when a reply packet among the data reports an error
};

// Receives DATA packets up to the ENDDATA packet, appending their content to `into`.
// 0 or the phase's failure; -2 also when the data would not fit `into`. `received`
// holds the bytes taken.
int ReceivePackets(void *handle, std::span<std::uint8_t> into, const PacketPhase &rules, int &received);
// Sends data as DATA packets of the device's packet size closed by one ENDDATA packet.
// 0 or the first failing send's result.
int SendPackets(void *handle, unsigned address, std::span<const std::uint8_t> data);

}  // namespace fingerio::protocol
