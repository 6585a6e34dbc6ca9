/*
 * Turns runs and values into Huffman-coded symbols with optional extra bits, and back. EncodeBlock
 * takes its symbols from ForEachSymbol and pads the last byte; DecodeBlock reads until only that
 * padding is left. Decoded values gather in one vector across calls, so its size limit covers all
 * blocks together.
 */
#include "wsq/coefficient_coding.h"

namespace ridgematch::wsq {
namespace {

int ExtraBits(int code) {
    switch (code) {
    case symbol::kPositive8:
    case symbol::kNegative8:
    case symbol::kRun8:
        return 8;
    case symbol::kPositive16:
    case symbol::kNegative16:
    case symbol::kRun16:
        return 16;
    default:
        return 0;
    }
}

}  // namespace

void EncodeBlock(std::span<const std::int32_t> block, const HuffmanEncoder &encoder, std::vector<std::uint8_t> &out) {
    BitWriter writer(out);
    ForEachSymbol(block, [&](const CodedSymbol &coded) {
        encoder.Put(writer, coded.symbol);
        if (coded.extraBits > 0) writer.Put(coded.extra, coded.extraBits);
    });
    writer.PadWithOnes();
}

WsqStatus DecodeBlock(BitReader &reader, const HuffmanDecoder &decoder, std::vector<std::int32_t> &values,
                      std::size_t limit) {
    while (!reader.AtPadding()) {
        const int code = decoder.Decode(reader);
        if (code < 0) return Fail(WsqError::kBadStream, "coded data holds a bit sequence that is no Huffman code");
        if (code == 0 || code == 0xFF)
            return Fail(WsqError::kBadStream, "coded data uses a reserved symbol (0 or 255)");
        std::uint32_t extra = 0;
        // For a symbol without extra bits this reads 0 bits, succeeds and leaves extra at 0.
        if (!reader.Read(ExtraBits(code), extra))
            return Fail(WsqError::kBadStream, "coded data ends inside the extra bits of an escape");

        // A short run is its own length, so code 37 means 37 zeros; the two run escapes take the
        // length from the extra bits.
        const bool isRun = code <= symbol::kLongestShortRun || code == symbol::kRun8 || code == symbol::kRun16;
        const std::size_t count = !isRun                             ? 1
                                  : code <= symbol::kLongestShortRun ? static_cast<std::size_t>(code)
                                                                     : extra;
        // The vector never exceeds limit on entry or after a pass, so the subtraction cannot wrap.
        // Checking before the insert also stops a run of 65535 from growing the vector first.
        if (limit - values.size() < count)
            return Fail(WsqError::kBadStream, "coded data holds more coefficients than the image");
        if (isRun) {
            values.insert(values.end(), count, 0);
        } else if (code == symbol::kPositive8 || code == symbol::kPositive16) {
            values.push_back(static_cast<std::int32_t>(extra));
        } else if (code == symbol::kNegative8 || code == symbol::kNegative16) {
            values.push_back(-static_cast<std::int32_t>(extra));
        } else {
            // Code 254 gives 74 and code 107 gives -73, the two ends of the direct range.
            values.push_back(code - symbol::kValueBias);
        }
    }
    return {};
}

}  // namespace ridgematch::wsq
