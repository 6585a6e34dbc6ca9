// WSQ decompression: read the tables and the frame header, decode the Huffman-coded
// blocks, dequantise and reconstruct, then map the samples back to grey levels.
#include <cmath>
#include <optional>
#include <string_view>

#include "wsq/bit_stream.h"
#include "wsq/coefficient_coding.h"
#include "wsq/marker_segments.h"
#include "wsq/nist_comment.h"
#include "wsq/wsq.h"

namespace ridgematch::wsq {
namespace {

// Undoes the encoder's shift and scaling, then rounds halves up, so 127.5 becomes 128. Both range
// tests must come before the cast, because converting a double outside 0..255 to a byte is
// undefined.
std::uint8_t ToGrey(float sample, const FrameHeader &frame) {
    const double level = sample * frame.scale + frame.mean;
    if (!(level > 0)) return 0;  // also NaN from absurd tables
    if (level >= 255) return 255;
    return static_cast<std::uint8_t>(std::floor(level + 0.5));
}

// What the decoder has read so far. Tables may come before the frame header and
// between blocks; a later table replaces an earlier one.
class StreamDecoder {
public:
    StreamDecoder(std::span<const std::uint8_t> stream, const WsqLimits &limits) : in_(stream), limits_(limits) {}

    WsqStatus Run(WsqImage &image);

private:
    WsqStatus ReadTable(std::uint16_t marker);
    WsqStatus ReadFrame();
    WsqStatus ReadBlock();
    WsqStatus Finish(WsqImage &image);

    ByteReader in_;
    WsqLimits limits_;
    // These stay empty until their segment arrives. Finish needs both tables, while ReadBlock
    // needs only the frame and a Huffman table.
    std::optional<FilterBank> bank_;
    std::optional<QuantTable> quant_;
    HuffmanDecoders huffman_;
    std::optional<FrameHeader> frame_;
    // Set together with frame_: a frame without a layout ends the run with an error, so code that
    // has checked frame_ may dereference this as well.
    std::optional<SubbandLayout> layout_;
    bool blockSeen_ = false;
    bool nistCommentSeen_ = false;
    // Stays -1 when no NIST comment precedes the first block.
    int ppi_ = -1;
    // Coefficients of all blocks in stream order; each block appends to those before it.
    std::vector<std::int32_t> values_;
    // Scratch for the unstuffed bytes of the current block. The next block overwrites it, so a
    // BitReader on it must not outlive its block.
    std::vector<std::uint8_t> coded_;
};

// Dispatches on one marker at a time until EOI or the first error. Each handler must leave in_ at
// the next marker, because the loop reads one straight away. Bytes after EOI are not looked at.
WsqStatus StreamDecoder::Run(WsqImage &image) {
    if (ReadMarker(in_) != kStartOfImage) return Fail(WsqError::kBadStream, "stream does not start with an SOI marker");
    for (;;) {
        const std::uint16_t marker = ReadMarker(in_);
        WsqStatus status;
        switch (marker) {
        case kTransformTable:
        case kQuantTable:
        case kHuffmanTables:
        case kComment:
            status = ReadTable(marker);
            break;
        case kStartOfFrame:
            status = ReadFrame();
            break;
        case kStartOfBlock:
            status = ReadBlock();
            break;
        case kEndOfImage:
            if (!frame_) return Fail(WsqError::kBadStream, "EOI marker before the frame header");
            return Finish(image);
        case kRestartInterval:
            return Fail(WsqError::kUnsupported, "restart intervals (DRT marker) are not supported");
        // ReadMarker's 0 covers two cases, told apart here by whether any bytes are left.
        case 0:
            return Fail(WsqError::kBadStream, in_.remaining() == 0 ? "stream ends before the EOI marker"
                                                                   : "expected a marker where the stream has none");
        default:
            return Fail(WsqError::kBadStream, "stream holds an unknown marker");
        }
        if (!status.ok()) return status;
    }
}

WsqStatus StreamDecoder::ReadTable(std::uint16_t marker) {
    ByteReader body({});
    if (WsqStatus status = ReadSegment(in_, body); !status.ok()) return status;
    switch (marker) {
    case kTransformTable:
        // emplace discards any earlier table before the new one is read. A failed read may
        // therefore leave a partial table, which is harmless because Run stops on the error.
        return ReadTransformTable(body, bank_.emplace());
    case kQuantTable:
        return ReadQuantTable(body, quant_.emplace());
    case kHuffmanTables:
        return ReadHuffmanTables(body, huffman_);
    default: {
        const auto bytes = body.all();
        const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        // The resolution comes from the first NIST_COM comment ahead of the coded data.
        if (!nistCommentSeen_ && !blockSeen_ && IsNistComment(text)) {
            // Set even if NistPpi finds no usable value, so a later NIST comment is not consulted.
            nistCommentSeen_ = true;
            ppi_ = NistPpi(text);
        }
        return {};
    }
    }
}

WsqStatus StreamDecoder::ReadFrame() {
    if (frame_) return Fail(WsqError::kBadStream, "stream holds a second frame header");
    ByteReader body({});
    if (WsqStatus status = ReadSegment(in_, body); !status.ok()) return status;
    if (WsqStatus status = ReadFrameHeader(body, frame_.emplace()); !status.ok()) return status;
    const std::size_t pixels = static_cast<std::size_t>(frame_->width) * static_cast<std::size_t>(frame_->height);
    // The limit is tested before the layout is made and long before Finish allocates the plane, so
    // an oversized frame costs little memory.
    if (pixels > limits_.maxPixels) return Fail(WsqError::kTooLarge, "frame larger than the decoder's pixel limit");
    layout_ = MakeSubbandLayout(frame_->width, frame_->height);
    if (!layout_) return Fail(WsqError::kUnsupported, "frame too small for the five-level decomposition");
    return {};
}

WsqStatus StreamDecoder::ReadBlock() {
    if (!frame_) return Fail(WsqError::kBadStream, "block before the frame header");
    ByteReader body({});
    int tableId = 0;
    if (WsqStatus status = ReadSegment(in_, body); !status.ok()) return status;
    if (WsqStatus status = ReadBlockHeader(body, tableId); !status.ok()) return status;
    // The id comes from the stream, so its range is tested before it indexes the slots.
    if (tableId >= kHuffmanTableSlots || !huffman_[static_cast<std::size_t>(tableId)])
        return Fail(WsqError::kBadStream, "block refers to a Huffman table that is not defined");
    // From here on, comments no longer affect the resolution.
    blockSeen_ = true;
    std::size_t markerAt = 0;
    if (!UnstuffCodedData(in_.all(), in_.position(), coded_, markerAt))
        return Fail(WsqError::kBadStream, "stream ends inside coded data");
    // Continue at the marker that ended the coded bytes; Run reads it next.
    in_.Seek(markerAt);
    BitReader bits(coded_);
    // The bound is the whole image, not this block's share, since values_ already holds the
    // earlier blocks. The exact number sent depends on the quantisation table, which may still
    // change, so Finish checks it.
    const std::size_t limit = static_cast<std::size_t>(frame_->width) * static_cast<std::size_t>(frame_->height);
    return DecodeBlock(bits, *huffman_[static_cast<std::size_t>(tableId)], values_, limit);
}

WsqStatus StreamDecoder::Finish(WsqImage &image) {
    if (!bank_) return Fail(WsqError::kBadStream, "stream has no transform table");
    if (!quant_) return Fail(WsqError::kBadStream, "stream has no quantisation table");
    // Only now is the quantisation table final, and it decides which subbands were sent. This
    // bound can be tighter than the pixel count used for each block.
    if (values_.size() > SentCoefficients(*layout_, *quant_, 0, kCodedSubbandCount))
        return Fail(WsqError::kBadStream, "coded data holds more coefficients than the sent subbands");

    Plane plane(frame_->width, frame_->height);
    Dequantise(values_, *layout_, *quant_, plane);
    Reconstruct(plane, *layout_, *bank_);
    image.width = frame_->width;
    image.height = frame_->height;
    image.ppi = ppi_;
    image.pixels.resize(plane.samples.size());
    // Uses the frame's own scale and mean, the values the encoder normalised with.
    for (std::size_t i = 0; i < plane.samples.size(); ++i) image.pixels[i] = ToGrey(plane.samples[i], *frame_);
    return {};
}

}  // namespace

WsqStatus wsq_decode_mem(WsqImage &image, std::span<const std::uint8_t> stream, const WsqLimits &limits) {
    // Clears the output before reading, so stream must not view the pixels of this same image.
    image = WsqImage{};
    StreamDecoder decoder(stream, limits);
    const WsqStatus status = decoder.Run(image);
    // On failure the caller gets an empty image, never a partly filled one.
    if (!status.ok()) image = WsqImage{};
    return status;
}

}  // namespace ridgematch::wsq
