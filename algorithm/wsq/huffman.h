// Huffman tables as WSQ carries them (code counts per length and the symbols in code
// order, as in JPEG), their construction from symbol counts, and coding with them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wsq/bit_stream.h"

namespace ridgematch::wsq {

inline constexpr int kMaxCodeLength = 16;
inline constexpr int kSymbolCount = 256;

struct HuffmanTable {
    std::array<std::uint8_t, kMaxCodeLength> counts{};  // number of codes of length 1..16
    std::vector<std::uint8_t> symbols;                  // in code order

    bool operator==(const HuffmanTable &) const = default;
};

using SymbolFrequencies = std::array<std::uint64_t, kSymbolCount>;

// The length-limited table of the JPEG procedure (ITU-T T.81, Annex K.2): a reserved
// extra symbol takes the longest code, so no code consists of 1-bits only and the
// 1-bit padding of a block never completes a code. Symbols that never occur get no
// code; with none at all the table is empty.
HuffmanTable BuildHuffmanTable(const SymbolFrequencies &frequencies);

class HuffmanEncoder {
public:
    explicit HuffmanEncoder(const HuffmanTable &table);

    void Put(BitWriter &writer, std::uint8_t symbol) const { writer.Put(codes_[symbol], lengths_[symbol]); }

private:
    std::array<std::uint16_t, kSymbolCount> codes_{};
    std::array<std::uint8_t, kSymbolCount> lengths_{};
};

class HuffmanDecoder {
public:
    // False when the counts describe more codes than fit their lengths.
    bool Load(const HuffmanTable &table);

    // The next symbol, or -1 when the bits run out or form no code of the table.
    int Decode(BitReader &reader) const;

private:
    std::array<std::int32_t, kMaxCodeLength + 1> maxCode_{};     // largest code of each length, -1 if none
    std::array<std::int32_t, kMaxCodeLength + 1> firstIndex_{};  // symbols index of the smallest code, minus it
    std::vector<std::uint8_t> symbols_;
};

}  // namespace ridgematch::wsq
