// The codec's building blocks: filter bank, subband layout, Huffman tables and the
// NIST_COM comment.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "wsq/bit_stream.h"
#include "wsq/filter_bank.h"
#include "wsq/huffman.h"
#include "wsq/nist_comment.h"
#include "wsq/subband_layout.h"

namespace ridgematch::wsq {
namespace {

// Both filter calls work in place, so Synthesise gets exactly what Analyse left in the line and
// must be given the same inverted flag. The lengths mix odd and even because an odd line splits
// into unequal halves, and they go down to 2, where each half is a single sample.
TEST(FilterBank, SynthesisUndoesAnalysisForEveryLengthAndOrder) {
    // The fixed seed repeats the same samples on each run, so a reported length and index can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-128, 128);
    // One filter object serves all the lengths, so a result that depended on what an earlier line
    // left in it would show up as well.
    LineFilter filter(StandardFilterBank());
    for (std::size_t length : {2u, 3u, 4u, 5u, 8u, 9u, 16u, 22u, 23u, 45u, 90u, 257u}) {
        for (bool inverted : {false, true}) {
            std::vector<float> line(length);
            for (float &x : line) x = sample(random);
            // The original stays in line, because work is overwritten by both passes.
            std::vector<float> work = line;
            filter.Analyse(work.data(), length, inverted);
            filter.Synthesise(work.data(), length, inverted);
            // The passes compute in float on samples of up to 128 in size, so the comparison
            // allows 2e-3 of rounding instead of asking for equality.
            for (std::size_t i = 0; i < length; ++i)
                ASSERT_NEAR(work[i], line[i], 2e-3) << "length " << length << " inverted " << inverted << " at " << i;
        }
    }
}

TEST(FilterBank, FlatLineKeepsItsEnergyInTheLowPassHalf) {
    // Symmetric extension makes a constant line constant beyond its ends, so the
    // high-pass half is exactly zero and the low-pass half sqrt(2) times the level.
    LineFilter filter(StandardFilterBank());
    for (bool inverted : {false, true}) {
        std::vector<float> line(11, 10.0f);
        filter.Analyse(line.data(), line.size(), inverted);
        // The 11 samples split into 6 low-pass and 5 high-pass values. Normally the low half fills
        // 0 to 5 and the high half 6 to 10; inverted, the high half comes first at 0 to 4 and the
        // low half starts at 5.
        const std::size_t lowStart = inverted ? 5 : 0, highStart = inverted ? 0 : 6;
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(line[lowStart + k], 10 * std::sqrt(2.0), 1e-4);
        for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(line[highStart + k], 0, 1e-4);
    }
}

TEST(FilterBank, ColumnsOfABlockFilterLikeLines) {
    // A 5 x 9 block inside rows of 7 samples; the columns outside it stay as they are.
    constexpr std::size_t kStride = 7, kWidth = 5, kRows = 9;
    std::vector<float> plane(kStride * kRows);
    // The remainder runs from 0 to 22, so the samples run from -11 to 11. The cast to float comes
    // before the subtraction because the unsigned index arithmetic would wrap below zero.
    for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = float((i * 37) % 23) - 11;
    LineFilter filter(StandardFilterBank());
    for (bool inverted : {false, true}) {
        std::vector<float> block = plane;
        // Starting one sample in makes columns 1 to 5 the block, with columns 0 and 6 as margins
        // that must not change.
        filter.AnalyseColumns(block.data() + 1, kWidth, kRows, kStride, inverted);
        for (std::size_t x = 0; x < kStride; ++x) {
            std::vector<float> column(kRows);
            for (std::size_t y = 0; y < kRows; ++y) column[y] = plane[y * kStride + x];
            // The expected column is taken from the untouched plane and filtered as a plain line
            // only if it lies in the block. A margin column is compared unfiltered, so a write
            // outside the block fails too.
            if (x >= 1 && x <= kWidth) filter.Analyse(column.data(), kRows, inverted);
            for (std::size_t y = 0; y < kRows; ++y) EXPECT_FLOAT_EQ(block[y * kStride + x], column[y]) << x << "," << y;
        }
        // Synthesis runs on the analysed block, and the check covers the whole plane, margins
        // included.
        filter.SynthesiseColumns(block.data() + 1, kWidth, kRows, kStride, inverted);
        for (std::size_t i = 0; i < plane.size(); ++i) EXPECT_NEAR(block[i], plane[i], 1e-4) << i;
    }
}

// Subband geometry of a 256 x 360 image as standard codecs lay it out: x, y, width, height.
constexpr std::array<std::array<int, 4>, kSubbandCount> kSensorLayout{{
    {0, 0, 8, 12},      {8, 0, 8, 12},      {0, 12, 8, 11},     {8, 12, 8, 11},     {16, 0, 16, 23},
    {0, 23, 16, 22},    {16, 23, 16, 22},   {32, 0, 16, 23},    {48, 0, 16, 23},    {32, 23, 16, 22},
    {48, 23, 16, 22},   {0, 45, 16, 22},    {16, 45, 16, 22},   {0, 67, 16, 23},    {16, 67, 16, 23},
    {32, 45, 16, 22},   {48, 45, 16, 22},   {32, 67, 16, 23},   {48, 67, 16, 23},   {64, 0, 16, 23},
    {80, 0, 16, 23},    {64, 23, 16, 22},   {80, 23, 16, 22},   {96, 0, 16, 23},    {112, 0, 16, 23},
    {96, 23, 16, 22},   {112, 23, 16, 22},  {64, 45, 16, 22},   {80, 45, 16, 22},   {64, 67, 16, 23},
    {80, 67, 16, 23},   {96, 45, 16, 22},   {112, 45, 16, 22},  {96, 67, 16, 23},   {112, 67, 16, 23},
    {0, 90, 16, 23},    {16, 90, 16, 23},   {0, 113, 16, 22},   {16, 113, 16, 22},  {32, 90, 16, 23},
    {48, 90, 16, 23},   {32, 113, 16, 22},  {48, 113, 16, 22},  {0, 135, 16, 22},   {16, 135, 16, 22},
    {0, 157, 16, 23},   {16, 157, 16, 23},  {32, 135, 16, 22},  {48, 135, 16, 22},  {32, 157, 16, 23},
    {48, 157, 16, 23},  {64, 90, 64, 90},   {128, 0, 64, 90},   {192, 0, 64, 90},   {128, 90, 64, 90},
    {192, 90, 64, 90},  {0, 180, 64, 90},   {64, 180, 64, 90},  {0, 270, 64, 90},   {64, 270, 64, 90},
    {128, 180, 64, 90}, {192, 180, 64, 90}, {128, 270, 64, 90}, {192, 270, 64, 90},
}};

TEST(SubbandLayout, SensorImageMatchesTheStandardGeometry) {
    const auto layout = MakeSubbandLayout(256, 360);
    // The assertion ends the test when there is no layout, since the loop below dereferences it.
    ASSERT_TRUE(layout);
    for (int k = 0; k < kSubbandCount; ++k) {
        const Rect &r = layout->subbands[k];
        // The larger half goes to the low-pass side when a length is odd. For subband 0 the width
        // goes 256, 128, 64, 32, 16, 8 and the height 360, 180, 90, 45, 23, 12, which gives 8 x
        // 12; subband 2 below it gets the remaining 11 of the 23 rows.
        EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.width, r.height}), kSensorLayout[k]) << "subband " << k;
    }
}

TEST(SubbandLayout, SubbandsTileOddSizedImagesExactly) {
    for (auto [width, height] : {std::pair{257, 361}, {300, 401}, {511, 263}, {333, 333}, {31, 45}}) {
        const auto layout = MakeSubbandLayout(width, height);
        ASSERT_TRUE(layout) << width << "x" << height;
        // Counts for each pixel how many subbands claim it. A gap leaves 0 and an overlap gives 2
        // or more, so the layout is exact only when the number of ones equals the pixel count.
        std::vector<int> cover(static_cast<std::size_t>(width * height), 0);
        for (const Rect &r : layout->subbands)
            for (int y = r.y; y < r.y + r.height; ++y)
                for (int x = r.x; x < r.x + r.width; ++x) ++cover[static_cast<std::size_t>(y * width + x)];
        EXPECT_EQ(std::count(cover.begin(), cover.end(), 1), width * height) << width << "x" << height;
    }
}

TEST(SubbandLayout, TooSmallForFiveLevels) {
    // Five halvings are needed. A width of 16 is down to 1 after four (8, 4, 2, 1) and cannot be
    // split again, while the 31 of the tiling test still goes 16, 8, 4, 2, 1. A height of 1 cannot
    // be split even once.
    EXPECT_FALSE(MakeSubbandLayout(16, 360));
    EXPECT_FALSE(MakeSubbandLayout(256, 1));
}

// Takes the symbols through the same steps as a stream: encode, pad the last byte, end with a
// marker, remove the stuffing, then decode up to the padding. Failures on the way are reported
// here, and the caller compares the returned symbols with its own.
std::vector<std::uint8_t> RoundTrip(const HuffmanTable &table, const std::vector<std::uint8_t> &symbols) {
    std::vector<std::uint8_t> bytes;
    {
        // The writer refers to bytes, so it lives in its own scope and is gone before the marker
        // is appended.
        BitWriter writer(bytes);
        HuffmanEncoder encoder(table);
        for (std::uint8_t s : symbols) encoder.Put(writer, s);
        writer.PadWithOnes();
    }
    std::vector<std::uint8_t> unstuffed;
    // The marker gives UnstuffCodedData an end to find, as the coded data itself carries no
    // length.
    bytes.insert(bytes.end(), {0xFF, 0xA1});
    std::size_t marker = 0;
    EXPECT_TRUE(UnstuffCodedData(bytes, 0, unstuffed, marker));
    HuffmanDecoder decoder;
    EXPECT_TRUE(decoder.Load(table));
    BitReader reader(unstuffed);
    std::vector<std::uint8_t> decoded;
    // No symbol count is stored, so the padding is what ends the loop. A negative symbol also ends
    // it, and the short result then fails the caller's comparison.
    while (!reader.AtPadding()) {
        const int symbol = decoder.Decode(reader);
        if (symbol < 0) break;
        decoded.push_back(static_cast<std::uint8_t>(symbol));
    }
    return decoded;
}

TEST(Huffman, SkewedCountsStayWithinSixteenBitsAndRoundTrip) {
    // Fibonacci counts would give a 30-bit code without the length limit.
    SymbolFrequencies frequencies{};
    std::uint64_t a = 1, b = 1;
    std::vector<std::uint8_t> symbols;
    for (int s = 1; s <= 30; ++s) {
        frequencies[static_cast<std::size_t>(s * 8)] = a;
        // The table is built from the full counts, but at most three copies of each symbol are
        // encoded. That is 1 + 2 + 28 x 3 = 87 symbols, in which each of the 30 codes occurs.
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(a, 3); ++i)
            symbols.push_back(static_cast<std::uint8_t>(s * 8));
        // Steps to the next Fibonacci number: (a, b) goes (1, 1), (2, 1), (3, 2), (5, 3), so the
        // counts are 1, 2, 3, 5, 8 and so on.
        b += a;
        std::swap(a, b);
    }
    const HuffmanTable table = BuildHuffmanTable(frequencies);
    int codes = 0;
    // The counts are numbers of codes by length, so their sum must match the symbol list. Exactly
    // 30 means that limiting the lengths dropped no symbol and that the reserved one is not
    // listed.
    for (int count : table.counts) codes += count;
    EXPECT_EQ(codes, 30);
    EXPECT_EQ(table.symbols.size(), 30u);
    EXPECT_EQ(RoundTrip(table, symbols), symbols);
}

TEST(Huffman, NoCodeIsAllOnesSoPaddingNeverDecodes) {
    // Two symbols alone would take the codes 0 and 1 without the reserved symbol.
    SymbolFrequencies frequencies{};
    frequencies[5] = 10;
    frequencies[6] = 10;
    const HuffmanTable table = BuildHuffmanTable(frequencies);
    EXPECT_EQ(table.counts[0], 1);  // one code of length 1 ("0"), one of length 2 ("10")
    EXPECT_EQ(table.counts[1], 1);
    const std::vector<std::uint8_t> symbols{5, 6, 6, 5, 5};  // 7 bits, then one bit of padding
    // The bits are 0 10 10 0 0 and a padding 1. A lone 1 is only the start of the code 10, so it
    // yields no sixth symbol.
    EXPECT_EQ(RoundTrip(table, symbols), symbols);
}

TEST(Huffman, OverfullTableIsRefused) {
    HuffmanTable table;
    table.counts[0] = 3;  // three codes of one bit
    table.symbols = {1, 2, 3};
    HuffmanDecoder decoder;
    // One bit offers only the codes 0 and 1, so a third code of that length has no place and Load
    // must refuse the table.
    EXPECT_FALSE(decoder.Load(table));
}

TEST(NistComment, DefaultTextOfTheStandardEncoder) {
    // The values are positional: width, height, depth, resolution, bit rate. The 9 in the text
    // counts its lines including the NIST_COM line itself, and the last line has no newline.
    const std::string text = MakeNistComment({256, 360, 8, 500, 2.25f});
    EXPECT_EQ(text,
              "NIST_COM 9\nPIX_WIDTH 256\nPIX_HEIGHT 360\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\nCOLORSPACE GRAY\n"
              "COMPRESSION WSQ\nWSQ_BITRATE 2.250000");
    EXPECT_EQ(text.size(), 120u);
    EXPECT_EQ(NistPpi(text), 500);
}

TEST(NistComment, CallerFieldsComeFirstAndTheEncoderOwnsItsFields) {
    // Of the caller's lines SD_ID is kept and moves to the front, which raises the count from 9 to
    // 10. The caller's PPI 1000 gives way to the encoder's own value, so reading it back gives -1.
    const std::string text = MakeNistComment({256, 360, 8, -1, 1.6f}, "NIST_COM 3\nSD_ID 99\nPPI 1000");
    EXPECT_TRUE(text.starts_with("NIST_COM 10\nSD_ID 99\nPIX_WIDTH 256\n")) << text;
    EXPECT_EQ(NistPpi(text), -1);
    // A PPI that is not a number reads as -1, the same value as an unknown resolution.
    EXPECT_EQ(NistPpi("NIST_COM 2\nPPI x"), -1);
}

}  // namespace
}  // namespace ridgematch::wsq
