// The symbols of the quantised coefficients: zero runs, small values coded directly
// and larger ones behind an escape with 8 or 16 extra bits. Coefficients travel in
// three blocks, each coded on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wsq/huffman.h"
#include "wsq/wsq_status.h"

namespace ridgematch::wsq {

inline constexpr int kBlockCount = 3;
// First subband of each block, and the end of the last one.
inline constexpr std::array<int, kBlockCount + 1> kBlockSubbands{0, 19, 52, 60};
// Huffman table of each block: the second and third share one.
inline constexpr std::array<int, kBlockCount> kBlockTable{0, 1, 1};

namespace symbol {
inline constexpr int kLongestShortRun = 100;  // symbols 1..100: runs of that many zeros
inline constexpr int kPositive8 = 101;
inline constexpr int kNegative8 = 102;
inline constexpr int kPositive16 = 103;
inline constexpr int kNegative16 = 104;
inline constexpr int kRun8 = 105;
inline constexpr int kRun16 = 106;
inline constexpr int kValueBias = 180;       // symbols 107..254: the value symbol - 180
inline constexpr int kSmallestDirect = -73;  // the direct range is lopsided: +74 is direct, -74 escapes
inline constexpr int kLargestDirect = 74;
}  // namespace symbol

struct CodedSymbol {
    std::uint8_t symbol;
    std::uint16_t extra;     // run length or magnitude after an escape
    std::uint8_t extraBits;  // 0, 8 or 16
};

// Calls visit(CodedSymbol) for the symbols of one block, the run pending at its end
// included.
template <typename Visit>
void ForEachSymbol(std::span<const std::int32_t> block, Visit visit) {
    std::uint64_t run = 0;
    const auto flushRun = [&] {
        while (run > 0) {
            const auto part = static_cast<std::uint16_t>(run > 0xFFFF ? 0xFFFF : run);
            if (part <= symbol::kLongestShortRun)
                visit(CodedSymbol{static_cast<std::uint8_t>(part), 0, 0});
            else if (part <= 0xFF)
                visit(CodedSymbol{symbol::kRun8, part, 8});
            else
                visit(CodedSymbol{symbol::kRun16, part, 16});
            run -= part;
        }
    };
    for (std::int32_t value : block) {
        if (value == 0) {
            ++run;
            continue;
        }
        flushRun();
        const auto magnitude = static_cast<std::uint16_t>(value < 0 ? -value : value);
        if (value >= symbol::kSmallestDirect && value <= symbol::kLargestDirect)
            visit(CodedSymbol{static_cast<std::uint8_t>(value + symbol::kValueBias), 0, 0});
        else if (magnitude <= 0xFF)
            visit(CodedSymbol{static_cast<std::uint8_t>(value > 0 ? symbol::kPositive8 : symbol::kNegative8), magnitude,
                              8});
        else
            visit(CodedSymbol{static_cast<std::uint8_t>(value > 0 ? symbol::kPositive16 : symbol::kNegative16),
                              magnitude, 16});
    }
    flushRun();
}

// Writes one block and pads its last byte.
void EncodeBlock(std::span<const std::int32_t> block, const HuffmanEncoder &encoder, std::vector<std::uint8_t> &out);

// Appends the coefficients of one block to `values`, which may not grow beyond `limit`.
WsqStatus DecodeBlock(BitReader &reader, const HuffmanDecoder &decoder, std::vector<std::int32_t> &values,
                      std::size_t limit);

}  // namespace ridgematch::wsq
