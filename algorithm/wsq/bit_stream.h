// Bit-level access to entropy-coded data: most significant bit first, a 0x00 stuffed
// after every 0xFF data byte so that markers stay recognisable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ridgematch::wsq {

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t> &out) : out_(out) {}

    // Appends the low `count` bits of `value` (count <= 16).
    void Put(std::uint32_t value, int count);
    // Completes the last byte with 1-bits, as the end of a block requires.
    void PadWithOnes();

private:
    void Emit(std::uint8_t byte);

    std::vector<std::uint8_t> &out_;
    std::uint32_t pending_ = 0;
    int pendingCount_ = 0;
};

// Reads the bits of one block whose stuffing is already removed.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t remaining() const { return bytes_.size() * 8 - position_; }
    int ReadBit() {
        const int bit = (bytes_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
        ++position_;
        return bit;
    }
    // Reads `count` bits (count <= 16) into `value`; false when fewer are left.
    bool Read(int count, std::uint32_t &value);
    // True when the bits left are only the 1-bits that pad the last byte.
    bool AtPadding() const;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// Copies the entropy-coded bytes that start at `begin` up to the next marker into
// `coded` without their stuffing and sets `markerOffset` to that marker; false when
// the stream ends first.
bool UnstuffCodedData(std::span<const std::uint8_t> stream, std::size_t begin, std::vector<std::uint8_t> &coded,
                      std::size_t &markerOffset);

}  // namespace ridgematch::wsq
