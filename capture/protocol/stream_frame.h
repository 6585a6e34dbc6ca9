// Frames out of a byte stream (the serial route): the stream may carry noise before a
// frame, or a header that turns out false; the reader finds its way back to the next
// frame within a budget of bytes, and a stream that stops ends the read.
#pragma once

#include <cstdint>
#include <vector>

namespace fingerio::protocol {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // 1 with `byte` set; 0 when no byte came in time; -1 when the stream is gone.
    virtual int Next(std::uint8_t &byte) = 0;
};

// No reply is searched for through more bytes than this.
inline constexpr std::size_t kStreamSearchBudget = 1024;

// Reads one frame with the current device's header and a correct sum into `package`
// (MAX_PACKAGE_SIZE bytes): 0; -101 when the stream stopped or is gone; 9 when no good
// frame came within the budget. Bytes read past the frame go to `overread`.
int CollectFrame(ByteSource &source, unsigned char *package, std::vector<std::uint8_t> &overread);

}  // namespace fingerio::protocol
