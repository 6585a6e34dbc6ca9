#include "wsq/huffman.h"

#include <algorithm>

namespace ridgematch::wsq {
namespace {

constexpr int kReserved = kSymbolCount;  // the extra symbol that takes the all-ones code

// Walks the canonical codes: calls visit(index, code, length) for each symbol.
template <typename Visit>
bool ForEachCode(const HuffmanTable &table, Visit visit) {
    std::uint32_t code = 0;
    std::size_t index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        for (int i = 0; i < table.counts[static_cast<std::size_t>(length - 1)]; ++i) visit(index++, code++, length);
        if (code > (1u << length)) return false;
        code <<= 1;
    }
    return true;
}

}  // namespace

HuffmanTable BuildHuffmanTable(const SymbolFrequencies &frequencies) {
    std::array<std::uint64_t, kSymbolCount + 1> weight{};
    std::copy(frequencies.begin(), frequencies.end(), weight.begin());
    weight[kReserved] = 1;
    std::array<int, kSymbolCount + 1> codeSize{};
    std::array<int, kSymbolCount + 1> next;  // chains the symbols merged into one tree
    next.fill(-1);

    // Merge the two lightest trees until one is left; ties go to the higher symbol.
    const auto lightest = [&](int except) {
        int found = -1;
        for (int v = 0; v <= kSymbolCount; ++v)
            if (weight[v] > 0 && v != except && (found < 0 || weight[v] <= weight[found])) found = v;
        return found;
    };
    for (;;) {
        int v1 = lightest(-1);
        int v2 = lightest(v1);
        if (v2 < 0) break;
        weight[v1] += weight[v2];
        weight[v2] = 0;
        for (++codeSize[v1]; next[v1] >= 0; ++codeSize[v1]) v1 = next[v1];
        next[v1] = v2;
        for (++codeSize[v2]; next[v2] >= 0; ++codeSize[v2]) v2 = next[v2];
    }

    const int longestTree = *std::max_element(codeSize.begin(), codeSize.end());
    HuffmanTable table;
    if (longestTree == 0) return table;  // only the reserved symbol: nothing to code
    std::vector<int> counts(static_cast<std::size_t>(std::max(longestTree, kMaxCodeLength)) + 1, 0);
    for (int size : codeSize)
        if (size > 0) ++counts[static_cast<std::size_t>(size)];

    // Shorten codes longer than 16 bits: move a pair of the longest codes up one level
    // and give one code of a shorter length two children.
    for (std::size_t i = counts.size() - 1; i > kMaxCodeLength;) {
        if (counts[i] == 0) {
            --i;
            continue;
        }
        std::size_t j = i - 2;
        while (counts[j] == 0) --j;
        counts[i] -= 2;
        counts[i - 1] += 1;
        counts[j + 1] += 2;
        counts[j] -= 1;
    }
    std::size_t longest = kMaxCodeLength;
    while (counts[longest] == 0) --longest;
    --counts[longest];  // the reserved symbol's code

    for (std::size_t length = 1; length <= kMaxCodeLength; ++length)
        table.counts[length - 1] = static_cast<std::uint8_t>(counts[length]);
    for (int size = 1; size <= longestTree; ++size)
        for (int v = 0; v < kSymbolCount; ++v)
            if (codeSize[static_cast<std::size_t>(v)] == size) table.symbols.push_back(static_cast<std::uint8_t>(v));
    return table;
}

HuffmanEncoder::HuffmanEncoder(const HuffmanTable &table) {
    ForEachCode(table, [&](std::size_t index, std::uint32_t code, int length) {
        const std::uint8_t symbol = table.symbols[index];
        codes_[symbol] = static_cast<std::uint16_t>(code);
        lengths_[symbol] = static_cast<std::uint8_t>(length);
    });
}

bool HuffmanDecoder::Load(const HuffmanTable &table) {
    symbols_ = table.symbols;
    maxCode_.fill(-1);
    return ForEachCode(table, [&](std::size_t index, std::uint32_t code, int length) {
        if (maxCode_[static_cast<std::size_t>(length)] < 0)
            firstIndex_[static_cast<std::size_t>(length)] =
                static_cast<std::int32_t>(index) - static_cast<std::int32_t>(code);
        maxCode_[static_cast<std::size_t>(length)] = static_cast<std::int32_t>(code);
    });
}

int HuffmanDecoder::Decode(BitReader &reader) const {
    std::int32_t code = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        if (reader.remaining() == 0) return -1;
        code = (code << 1) | reader.ReadBit();
        if (code <= maxCode_[static_cast<std::size_t>(length)])
            return symbols_[static_cast<std::size_t>(firstIndex_[static_cast<std::size_t>(length)] + code)];
    }
    return -1;
}

}  // namespace ridgematch::wsq
