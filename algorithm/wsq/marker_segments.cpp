/*
 * Turns tables and headers into the marker segments of a WSQ stream and parses them back. A writer
 * appends the marker, a placeholder length and its fields to the ByteWriter's vector, then patches
 * the length. Reading runs the other way: ReadMarker tells which segment follows, ReadSegment cuts
 * out its body, and the matching parser consumes that body through a reader of its own. Real
 * numbers other than the written bin centre pass through ToScaled and FromScaled. A parser that
 * fails returns a status and may already have changed its output argument.
 */
#include "wsq/marker_segments.h"

#include <cmath>

namespace ridgematch::wsq {
namespace {

constexpr std::uint32_t k16Bit = 0xFFFF;
constexpr std::uint32_t k32Bit = 0xFFFFFFFF;
// Three bytes for the bin centre (exponent and 16-bit value), then two such 3-byte numbers per
// subband.
constexpr int kQuantTableBody = 3 + 6 * kSubbandCount;
// 2 level bytes, 4 for height and width, 6 for mean and scale, 1 encoder number and 2 for the
// software identifier.
constexpr int kFrameHeaderBody = 15;

// Writes the marker and a length field that Finish() fills in.
class Segment {
public:
    Segment(ByteWriter &out, Marker marker) : out_(out) {
        WriteMarker(out, marker);
        // Kept as an offset because the vector may reallocate while the body is appended. It is
        // taken after the marker, so the length leaves out the marker but counts its own two
        // bytes.
        lengthAt_ = out.bytes().size();
        out.Put16(0);
    }
    // Has to be called once the body is complete; no destructor does it. A one-byte body gives
    // length 3, and the 16-bit field limits a body to 65533 bytes.
    void Finish() {
        const std::size_t length = out_.bytes().size() - lengthAt_;
        out_.bytes()[lengthAt_] = static_cast<std::uint8_t>(length >> 8);
        out_.bytes()[lengthAt_ + 1] = static_cast<std::uint8_t>(length);
    }

private:
    ByteWriter &out_;
    std::size_t lengthAt_;
};

void Put16Scaled(ByteWriter &out, double number) {
    const ScaledNumber scaled = ToScaled(number, k16Bit);
    out.Put8(scaled.exponent);
    out.Put16(scaled.value);
}

double Get16Scaled(ByteReader &in) {
    ScaledNumber scaled;
    scaled.exponent = static_cast<std::uint8_t>(in.Get8());
    scaled.value = in.Get16();
    return FromScaled(scaled);
}

WsqStatus BadSegment(const char *message) { return Fail(WsqError::kBadStream, message); }

}  // namespace

// The failure flag is sticky: after one read past the end, ok() stays false even if Seek moves
// back.
std::uint32_t ByteReader::Get8() {
    if (position_ >= bytes_.size()) {
        ok_ = false;
        return 0;
    }
    return bytes_[position_++];
}

// The result is a view into the reader's input, not a copy, so it lasts only as long as those
// bytes.
std::span<const std::uint8_t> ByteReader::GetBytes(std::size_t count) {
    if (count > remaining()) {
        ok_ = false;
        // Skipping to the end makes remaining() 0, so nothing after the failed field is taken for
        // data.
        position_ = bytes_.size();
        return {};
    }
    position_ += count;
    return bytes_.subspan(position_ - count, count);
}

ScaledNumber ToScaled(double number, std::uint32_t limit) {
    // Zero, negative numbers and NaN all become value 0 with exponent 0, so a signed number needs
    // its sign sent apart.
    if (!(number > 0)) return {};
    ScaledNumber scaled;
    double shifted = number;
    // Scales by ten while the result stays below the limit. With 0xFFFF, 0.5 becomes 50000 with
    // exponent 5, since 500000 would not fit.
    while (scaled.exponent < 0xFF && shifted * 10 < limit) {
        shifted *= 10;
        ++scaled.exponent;
    }
    // A number already above the limit skips the loop and is clamped to the limit with exponent 0.
    scaled.value = static_cast<std::uint32_t>(std::fmin(std::floor(shifted + 0.5), double(limit)));
    return scaled;
}

double FromScaled(ScaledNumber scaled) { return scaled.value / std::pow(10.0, scaled.exponent); }

void WriteMarker(ByteWriter &out, Marker marker) { out.Put16(marker); }

WsqStatus WriteComment(ByteWriter &out, std::string_view text) {
    // The length field counts its own two bytes, hence the 2. Checking before the Segment exists
    // leaves the output untouched on failure.
    if (text.size() > k16Bit - 2) return Fail(WsqError::kBadArgument, "comment longer than a comment segment holds");
    Segment segment(out, kComment);
    out.PutBytes({reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
    segment.Finish();
    return {};
}

void WriteTransformTable(ByteWriter &out, const FilterBank &bank) {
    Segment segment(out, kTransformTable);
    // The full lengths are sent, but only the centre tap and one side follow: a filter of length 9
    // has 5 records of 6 bytes.
    out.Put8(static_cast<std::uint32_t>(2 * bank.lowpass.half() + 1));
    out.Put8(static_cast<std::uint32_t>(2 * bank.highpass.half() + 1));
    for (const SymmetricFilter *filter : {&bank.lowpass, &bank.highpass}) {
        for (double tap : filter->taps) {
            const ScaledNumber scaled = ToScaled(std::fabs(tap), k32Bit);
            out.Put8(tap < 0 ? 1 : 0);
            out.Put8(scaled.exponent);
            out.Put32(scaled.value);
        }
    }
    segment.Finish();
}

void WriteQuantTable(ByteWriter &out, const QuantTable &table) {
    Segment segment(out, kQuantTable);
    // The bin centre goes with two decimals, as standard encoders write it.
    out.Put8(2);
    // With the exponent 2 written above, a centre of 0.44 goes out as 44.
    out.Put16(static_cast<std::uint32_t>(std::lround(table.binCentre * 100)));
    for (int k = 0; k < kSubbandCount; ++k) {
        Put16Scaled(out, table.binWidth[static_cast<std::size_t>(k)]);
        Put16Scaled(out, table.zeroWidth[static_cast<std::size_t>(k)]);
    }
    segment.Finish();
}

void WriteFrameHeader(ByteWriter &out, const FrameHeader &frame) {
    Segment segment(out, kStartOfFrame);
    out.Put8(0);    // black
    out.Put8(255);  // white
    // Height goes before width. Each field has 16 bits, so neither side may exceed 65535.
    out.Put16(static_cast<std::uint32_t>(frame.height));
    out.Put16(static_cast<std::uint32_t>(frame.width));
    Put16Scaled(out, frame.mean);
    Put16Scaled(out, frame.scale);
    out.Put8(2);   // encoder number, as standard encoders write it
    out.Put16(0);  // software identifier
    segment.Finish();
}

void WriteHuffmanTable(ByteWriter &out, int id, const HuffmanTable &table) {
    Segment segment(out, kHuffmanTables);
    out.Put8(static_cast<std::uint32_t>(id));
    out.PutBytes(table.counts);
    out.PutBytes(table.symbols);
    segment.Finish();
}

void WriteBlockHeader(ByteWriter &out, int tableId) {
    Segment segment(out, kStartOfBlock);
    out.Put8(static_cast<std::uint32_t>(tableId));
    segment.Finish();
}

// The bytes are consumed even when they form no marker. 0 is unambiguous as a result because a
// marker has 0xFF as its high byte.
std::uint16_t ReadMarker(ByteReader &in) {
    const std::uint32_t marker = in.Get16();
    return in.ok() && (marker >> 8) == 0xFF ? static_cast<std::uint16_t>(marker) : 0;
}

WsqStatus ReadSegment(ByteReader &in, ByteReader &body) {
    const std::uint32_t length = in.Get16();
    // A length below 2 would wrap around in the unsigned subtraction that follows.
    if (!in.ok() || length < 2) return BadSegment("segment length field missing or below 2");
    const std::span<const std::uint8_t> bytes = in.GetBytes(length - 2);
    if (!in.ok()) return BadSegment("segment runs past the end of the stream");
    // The body reader has its own position and failure flag, so an overrun in a parser leaves `in`
    // unaffected, already standing behind the segment.
    body = ByteReader(bytes);
    return {};
}

WsqStatus ReadTransformTable(ByteReader &body, FilterBank &bank) {
    const std::uint32_t lowLength = body.Get8(), highLength = body.Get8();
    if (!body.ok() || lowLength == 0 || highLength == 0) return BadSegment("transform table without filter lengths");
    if (lowLength % 2 == 0 || highLength % 2 == 0)
        return Fail(WsqError::kUnsupported, "transform table with even-length filters");
    // Lengths 9 and 7 give 5 + 4 = 9 records of sign, exponent and 32-bit value, 54 bytes. The
    // exact match lets the loop read without checking ok().
    const std::size_t records = (lowLength + 1) / 2 + (highLength + 1) / 2;
    if (body.remaining() != 6 * records) return BadSegment("transform table length does not match its filters");
    for (auto [filter, length] : {std::pair{&bank.lowpass, lowLength}, std::pair{&bank.highpass, highLength}}) {
        filter->taps.assign((length + 1) / 2, 0.0);
        for (double &tap : filter->taps) {
            const std::uint32_t sign = body.Get8();
            ScaledNumber scaled;
            scaled.exponent = static_cast<std::uint8_t>(body.Get8());
            scaled.value = body.Get32();
            if (sign > 1) return BadSegment("transform table with a sign byte other than 0 or 1");
            tap = sign ? -FromScaled(scaled) : FromScaled(scaled);
        }
    }
    return {};
}

WsqStatus ReadQuantTable(ByteReader &body, QuantTable &table) {
    // The exact size covers all reads below, which is why ok() is not consulted.
    if (body.remaining() != kQuantTableBody) return BadSegment("quantisation table of the wrong length");
    table.binCentre = Get16Scaled(body);
    for (int k = 0; k < kSubbandCount; ++k) {
        table.binWidth[static_cast<std::size_t>(k)] = Get16Scaled(body);
        table.zeroWidth[static_cast<std::size_t>(k)] = Get16Scaled(body);
    }
    return {};
}

WsqStatus ReadFrameHeader(ByteReader &body, FrameHeader &frame) {
    if (body.remaining() != kFrameHeaderBody) return BadSegment("frame header of the wrong length");
    body.Get8();  // black and white levels: informative only
    body.Get8();
    frame.height = static_cast<int>(body.Get16());
    frame.width = static_cast<int>(body.Get16());
    frame.mean = Get16Scaled(body);
    frame.scale = Get16Scaled(body);
    // The last three bytes, encoder number and software identifier, stay unread.
    if (frame.width == 0 || frame.height == 0) return BadSegment("frame header with a zero width or height");
    return {};
}

WsqStatus ReadHuffmanTables(ByteReader &body, HuffmanDecoders &decoders) {
    // A segment may carry several tables, each 17 bytes plus its symbols. The loop runs at least
    // once, so an empty body is reported as cut short.
    do {
        const std::uint32_t id = body.Get8();
        HuffmanTable table;
        for (std::uint8_t &count : table.counts) count = static_cast<std::uint8_t>(body.Get8());
        if (!body.ok()) return BadSegment("Huffman table segment cut short");
        if (id >= kHuffmanTableSlots) return BadSegment("Huffman table number above 7");
        std::size_t total = 0;
        for (std::uint8_t count : table.counts) total += count;
        // Sixteen counts of up to 255 could add up to 4080.
        if (total > kSymbolCount) return BadSegment("Huffman table with more than 256 codes");
        const std::span<const std::uint8_t> symbols = body.GetBytes(total);
        if (!body.ok()) return BadSegment("Huffman table segment cut short");
        table.symbols.assign(symbols.begin(), symbols.end());
        HuffmanDecoder decoder;
        if (!decoder.Load(table)) return BadSegment("Huffman table with more codes than their lengths allow");
        // The slot changes only after a successful Load; a later table with the same number
        // replaces the earlier one.
        decoders[id] = std::move(decoder);
    } while (body.remaining() > 0);
    return {};
}

WsqStatus ReadBlockHeader(ByteReader &body, int &tableId) {
    if (body.remaining() != 1) return BadSegment("block header of the wrong length");
    // Passed on as read, 0 to 255; the caller has to compare it with the number of table slots
    // before using it as an index.
    tableId = static_cast<int>(body.Get8());
    return {};
}

}  // namespace ridgematch::wsq
