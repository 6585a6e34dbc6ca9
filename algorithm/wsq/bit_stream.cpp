/*
 * Packs values into bytes through a small bit accumulator, and turns stuffed bytes back into a
 * form that can be read bit by bit. BitWriter keeps fewer than 8 bits between calls, so
 * PadWithOnes must end each block or those bits are lost. For reading, UnstuffCodedData runs first
 * and BitReader then works on its result.
 */
#include "wsq/bit_stream.h"

namespace ridgematch::wsq {

void BitWriter::Emit(std::uint8_t byte) {
    out_.push_back(byte);
    if (byte == 0xFF) out_.push_back(0x00);
}

void BitWriter::Put(std::uint32_t value, int count) {
    // At most 7 bits wait here, so 16 more make 23 and fit the 32-bit accumulator.
    pending_ = (pending_ << count) | (value & ((1u << count) - 1));
    pendingCount_ += count;
    while (pendingCount_ >= 8) {
        pendingCount_ -= 8;
        Emit(static_cast<std::uint8_t>(pending_ >> pendingCount_));
    }
    pending_ &= (1u << pendingCount_) - 1;
}

void BitWriter::PadWithOnes() {
    // With 3 bits pending this puts 31 in 5 bits; on a byte boundary it adds nothing.
    if (pendingCount_ > 0) Put((1u << (8 - pendingCount_)) - 1, 8 - pendingCount_);
}

bool BitReader::Read(int count, std::uint32_t &value) {
    if (remaining() < static_cast<std::size_t>(count)) return false;
    value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | static_cast<std::uint32_t>(ReadBit());
    return true;
}

bool BitReader::AtPadding() const {
    const std::size_t left = remaining();
    if (left >= 8) return false;
    const unsigned mask = (1u << left) - 1;
    // Testing left == 0 first keeps back() from being called on an empty block.
    return left == 0 || (bytes_.back() & mask) == mask;
}

bool UnstuffCodedData(std::span<const std::uint8_t> stream, std::size_t begin, std::vector<std::uint8_t> &coded,
                      std::size_t &markerOffset) {
    coded.clear();
    for (std::size_t i = begin; i < stream.size(); ++i) {
        if (stream[i] != 0xFF) {
            coded.push_back(stream[i]);
            continue;
        }
        if (i + 1 >= stream.size()) return false;
        if (stream[i + 1] != 0x00) {
            markerOffset = i;
            return true;
        }
        coded.push_back(0xFF);
        ++i;
    }
    return false;
}

}  // namespace ridgematch::wsq
