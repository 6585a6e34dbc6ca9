// The marker segments of a WSQ stream: byte-level reading and writing (big-endian),
// scaled numbers, and the layout of each table and header segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "wsq/filter_bank.h"
#include "wsq/huffman.h"
#include "wsq/quantiser.h"
#include "wsq/wsq_status.h"

namespace ridgematch::wsq {

enum Marker : std::uint16_t {
    kStartOfImage = 0xFFA0,
    kEndOfImage = 0xFFA1,
    kStartOfFrame = 0xFFA2,
    kStartOfBlock = 0xFFA3,
    kTransformTable = 0xFFA4,
    kQuantTable = 0xFFA5,
    kHuffmanTables = 0xFFA6,
    kRestartInterval = 0xFFA7,
    kComment = 0xFFA8,
};

inline constexpr int kHuffmanTableSlots = 8;
using HuffmanDecoders = std::array<std::optional<HuffmanDecoder>, kHuffmanTableSlots>;

class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t> &out) : out_(out) {}

    void Put8(std::uint32_t value) { out_.push_back(static_cast<std::uint8_t>(value)); }
    void Put16(std::uint32_t value) {
        Put8(value >> 8);
        Put8(value);
    }
    void Put32(std::uint32_t value) {
        Put16(value >> 16);
        Put16(value);
    }
    void PutBytes(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    std::vector<std::uint8_t> &bytes() { return out_; }

private:
    std::vector<std::uint8_t> &out_;
};

// Reads big-endian fields; reading past the end yields zeros and marks the reader
// failed, so a parser checks ok() once after a group of fields.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t Get8();
    std::uint32_t Get16() {
        const std::uint32_t high = Get8();
        return (high << 8) | Get8();
    }
    std::uint32_t Get32() {
        const std::uint32_t high = Get16();
        return (high << 16) | Get16();
    }
    std::span<const std::uint8_t> GetBytes(std::size_t count);

    bool ok() const { return ok_; }
    std::size_t remaining() const { return bytes_.size() - position_; }
    std::size_t position() const { return position_; }
    void Seek(std::size_t position) { position_ = position; }
    std::span<const std::uint8_t> all() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

struct FrameHeader {
    int width = 0;
    int height = 0;
    double mean = 0;   // M: the image mean the decoder adds back
    double scale = 1;  // R: the factor between coefficients and grey levels
};

// Writing. Every segment with a length field gets it filled in.
void WriteMarker(ByteWriter &out, Marker marker);
WsqStatus WriteComment(ByteWriter &out, std::string_view text);
void WriteTransformTable(ByteWriter &out, const FilterBank &bank);
void WriteQuantTable(ByteWriter &out, const QuantTable &table);
void WriteFrameHeader(ByteWriter &out, const FrameHeader &frame);
void WriteHuffmanTable(ByteWriter &out, int id, const HuffmanTable &table);
void WriteBlockHeader(ByteWriter &out, int tableId);

// Reading. ReadMarker gives 0 when no marker is next; ReadSegment cuts the body of a
// segment (after its length field) out of the stream.
std::uint16_t ReadMarker(ByteReader &in);
WsqStatus ReadSegment(ByteReader &in, ByteReader &body);
WsqStatus ReadTransformTable(ByteReader &body, FilterBank &bank);
WsqStatus ReadQuantTable(ByteReader &body, QuantTable &table);
WsqStatus ReadFrameHeader(ByteReader &body, FrameHeader &frame);
WsqStatus ReadHuffmanTables(ByteReader &body, HuffmanDecoders &decoders);
WsqStatus ReadBlockHeader(ByteReader &body, int &tableId);

// A real number as a 1-byte decimal exponent E and an unsigned integer V: V / 10^E.
// The writer keeps the most digits that fit below `limit` (0xFFFF or 0xFFFFFFFF).
struct ScaledNumber {
    std::uint8_t exponent = 0;
    std::uint32_t value = 0;
};
ScaledNumber ToScaled(double number, std::uint32_t limit);
double FromScaled(ScaledNumber scaled);

}  // namespace ridgematch::wsq
