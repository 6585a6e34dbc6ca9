// WSQ compression: normalise the pixels, decompose into 64 subbands, quantise for
// the bit rate and write the tables and the three Huffman-coded blocks.
#include <algorithm>
#include <cmath>
#include <string>

#include "wsq/coefficient_coding.h"
#include "wsq/marker_segments.h"
#include "wsq/nist_comment.h"
#include "wsq/wsq.h"

namespace ridgematch::wsq {
namespace {

constexpr int kLargestSide = 0xFFFF;  // the frame header's 16-bit fields
constexpr float kLargestBitRate = 8;

// Shifts the pixels by their mean and scales them into about -128..128.
FrameHeader Normalise(std::span<const std::uint8_t> pixels, Plane &plane) {
    // 64 bits are needed: the largest image, 65535 x 65535 at level 255, sums to about 1.1e12.
    std::uint64_t sum = 0;
    const auto [low, high] = std::minmax_element(pixels.begin(), pixels.end());
    for (std::uint8_t p : pixels) sum += p;
    FrameHeader frame{plane.width, plane.height};
    frame.mean = double(sum) / double(pixels.size());
    // The larger distance from the mean sets the scale. With levels 0 to 255 and mean 100 it is
    // 155 / 128, about 1.21, so 255 maps to 128 and 0 to about -82.6.
    frame.scale = std::max(frame.mean - *low, *high - frame.mean) / 128;
    if (frame.scale == 0) frame.scale = 1;  // a flat image: every coefficient is 0 anyway
    const auto mean = static_cast<float>(frame.mean), scale = static_cast<float>(frame.scale);
    std::transform(pixels.begin(), pixels.end(), plane.samples.begin(),
                   [&](std::uint8_t p) { return (float(p) - mean) / scale; });
    return frame;
}

// Counts symbols with the same ForEachSymbol that EncodeBlock uses, so each symbol written later
// has been counted. Blocks are visited separately because a zero run ends with its block.
HuffmanTable TableForBlocks(std::span<const std::span<const std::int32_t>> blocks) {
    SymbolFrequencies frequencies{};
    for (std::span<const std::int32_t> block : blocks)
        ForEachSymbol(block, [&](const CodedSymbol &coded) { ++frequencies[coded.symbol]; });
    return BuildHuffmanTable(frequencies);
}

WsqStatus WriteComments(ByteWriter &out, const NistAttributes &attributes, const char *comment) {
    // A string_view must not be built from a null pointer, so no comment becomes an empty view.
    const std::string_view caller = comment ? std::string_view(comment) : std::string_view();
    const bool merged = IsNistComment(caller);
    // The NIST comment is written first in either case. A caller's comment already in that form is
    // merged into it; any other follows as a comment of its own.
    if (WsqStatus status = WriteComment(out, MakeNistComment(attributes, merged ? caller : std::string_view()));
        !status.ok())
        return status;
    if (comment && !merged) return WriteComment(out, caller);
    return {};
}

}  // namespace

WsqStatus wsq_encode_mem(std::vector<std::uint8_t> &stream, float bitRate, std::span<const std::uint8_t> pixels,
                         int width, int height, int depth, int ppi, const char *comment) {
    stream.clear();
    if (depth != 8) return Fail(WsqError::kBadArgument, "only 8-bit images can be compressed");
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return Fail(WsqError::kBadArgument, "image width and height must be 1 to 65535");
    if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return Fail(WsqError::kBadArgument, "pixel buffer smaller than width x height");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(bitRate > 0 && bitRate <= kLargestBitRate))
        return Fail(WsqError::kBadArgument, "bit rate must be above 0 and at most 8 bits per pixel");
    const std::optional<SubbandLayout> layout = MakeSubbandLayout(width, height);
    if (!layout) return Fail(WsqError::kBadArgument, "image too small for the five-level decomposition");

    Plane plane(width, height);
    // Pixels beyond width x height are cut off here, so they cannot shift the mean or the scale.
    const FrameHeader frame = Normalise(pixels.first(plane.samples.size()), plane);
    const FilterBank &bank = StandardFilterBank();
    Decompose(plane, *layout, bank);
    // Bin widths come from the variances of the decomposed plane, so Decompose must run first. The
    // table has to be settled before Quantise and before the block sizes below, which both depend
    // on it.
    QuantTable table = ChooseBinWidths(MeasureVariances(plane, *layout), bitRate);
    KeepIndicesInRange(plane, *layout, table);
    const std::vector<std::int32_t> values = Quantise(plane, *layout, table);

    // Views into values, which must stay unchanged until the last block is written.
    std::array<std::span<const std::int32_t>, kBlockCount> blocks;
    std::size_t start = 0;
    for (int b = 0; b < kBlockCount; ++b) {
        // Counts the coefficients sent for subbands 0-18, 19-51 and 52-59 in turn; the running
        // start makes the three blocks follow each other without gaps.
        const std::size_t count = SentCoefficients(*layout, table, kBlockSubbands[b], kBlockSubbands[b + 1]);
        blocks[b] = std::span(values).subspan(start, count);
        start += count;
    }
    // The array index is the table id: table 0 serves the first block, table 1 is built from the
    // second and third together, as kBlockTable assigns them.
    const std::array<HuffmanTable, 2> huffman{TableForBlocks(std::span(blocks).first(1)),
                                              TableForBlocks(std::span(blocks).subspan(1))};

    ByteWriter out(stream);
    WriteMarker(out, kStartOfImage);
    if (WsqStatus status = WriteComments(out, {width, height, depth, ppi, bitRate}, comment); !status.ok()) {
        // Drops the SOI marker already written, so a failed call leaves the stream empty.
        stream.clear();
        return status;
    }
    WriteTransformTable(out, bank);
    WriteQuantTable(out, table);
    WriteFrameHeader(out, frame);
    for (int b = 0; b < kBlockCount; ++b) {
        const int id = kBlockTable[b];
        // With table ids 0, 1, 1 this writes a table before the first and second blocks, and the
        // third reuses the second's.
        if (b == 0 || kBlockTable[b - 1] != id) WriteHuffmanTable(out, id, huffman[static_cast<std::size_t>(id)]);
        WriteBlockHeader(out, id);
        // Appends straight to stream after the block header. Its padding ends on a whole byte, so
        // the next marker starts on a byte boundary.
        EncodeBlock(blocks[b], HuffmanEncoder(huffman[static_cast<std::size_t>(id)]), stream);
    }
    WriteMarker(out, kEndOfImage);
    return {};
}

}  // namespace ridgematch::wsq
