// The decoder reads streams from outside: broken, cut and mutated streams end in a
// clear error, never a crash, an overrun or an outsized allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "wsq/wsq.h"
#include "wsq_test_support.h"

namespace ridgematch::wsq {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The intact stream that the tests below damage. At 64 x 64 it is short enough to be cut at each
// possible length and decoded again.
Bytes SmallStream() {
    Bytes stream;
    EXPECT_TRUE(wsq_encode_mem(stream, 1.6f, wsqtest::RidgeImage(64, 64), 64, 64, 8, 500, nullptr).ok());
    return stream;
}

// Offset of the first marker `code` (markers cannot occur inside coded data).
std::size_t Find(const Bytes &stream, std::uint8_t code) {
    // Comparing i + 1 with the size keeps the second byte in range and also handles an empty
    // stream, where size() - 1 would wrap.
    for (std::size_t i = 0; i + 1 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == code) return i;
    // ADD_FAILURE marks the test as failed but lets it run on, so an offset still has to be
    // returned.
    ADD_FAILURE() << "marker " << int(code) << " missing";
    return 0;
}

// The two marker bytes plus the stored big-endian length, which already counts its own two bytes.
// A segment with 00 04 after its marker takes 6 bytes in all. The marker at this offset must be
// one that carries a length.
std::size_t SegmentLength(const Bytes &stream, std::size_t at) {
    return 2 + (std::size_t{stream[at + 2]} << 8 | stream[at + 3]);
}

void Insert(Bytes &stream, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), bytes);
}

// Decoding must fail with a message and leave no image behind.
WsqError Refusal(const Bytes &stream, const WsqLimits &limits = {}) {
    WsqImage image;
    // The image starts with ten pixels, so finding it empty proves that the decoder cleared it.
    image.pixels.assign(10, 1);
    const WsqStatus status = wsq_decode_mem(image, stream, limits);
    EXPECT_FALSE(status.ok());
    EXPECT_STRNE(status.message, "");
    EXPECT_TRUE(image.pixels.empty());
    // The failure, the message and the empty image are checked above, so a caller that expects no
    // particular error may ignore the result.
    return status.error;
}

// Second bytes of the markers, each following 0xFF: frame header, block header, transform table
// and quantisation table. Find takes one of them, and the edits below count their offsets from the
// 0xFF.
constexpr std::uint8_t kSof = 0xA2, kSob = 0xA3, kDtt = 0xA4, kDqt = 0xA5;

TEST(WsqDecoderInput, BrokenStreamsAreRefusedWithAReason) {
    // Each edit changes its own copy of the intact stream, and the expected error separates a
    // malformed stream from a well-formed one that the decoder does not handle.
    struct Case {
        const char *what;
        std::function<void(Bytes &)> edit;
        WsqError expected;
    };
    // In the frame header the height is at offsets 6 and 7 and the width at 8 and 9, high byte
    // first. Both are 64 here, so setting only the low bytes to 8 announces 8 x 8. The comment
    // past the end claims 0x4000 = 16,384 bytes and has one.
    const Case cases[] = {
        {"empty", [](Bytes &s) { s.clear(); }, WsqError::kBadStream},
        {"no SOI", [](Bytes &s) { s[1] = 0xA1; }, WsqError::kBadStream},
        {"EOI before the frame",
         [](Bytes &s) {
             // Only a start and an end marker: both are valid, but there is no image between them.
             s = {0xFF, 0xA0, 0xFF, 0xA1};
         },
         WsqError::kBadStream},
        {"restart interval",
         [](Bytes &s) {
             // Goes in right behind the start marker as a complete segment, length 4 with two
             // bytes of content, so its kind is the reason for the refusal and not its form.
             Insert(s, 2, {0xFF, 0xA7, 0x00, 0x04, 0x00, 0x00});
         },
         WsqError::kUnsupported},
        {"unknown marker",
         [](Bytes &s) {
             Insert(s, 2, {0xFF, 0xB0, 0x00, 0x02});
         },
         WsqError::kBadStream},
        {"segment length below 2",
         [](Bytes &s) {
             // A length counts its own two bytes, so 1 is impossible, and subtracting 2 from it
             // would wrap in unsigned arithmetic.
             Insert(s, 2, {0xFF, 0xA8, 0x00, 0x01});
         },
         WsqError::kBadStream},
        {"comment past the end", [](Bytes &s) { s = {0xFF, 0xA0, 0xFF, 0xA8, 0x40, 0x00, 'a'}; }, WsqError::kBadStream},
        {"zero width", [](Bytes &s) { s[Find(s, kSof) + 8] = 0, s[Find(s, kSof) + 9] = 0; }, WsqError::kBadStream},
        {"frame too small", [](Bytes &s) { s[Find(s, kSof) + 7] = 8, s[Find(s, kSof) + 9] = 8; },
         WsqError::kUnsupported},
        {"second frame header",
         [](Bytes &s) {
             // The header is copied out first, because insert must not be given iterators into the
             // vector it is changing.
             const std::size_t at = Find(s, kSof);
             const Bytes sof(s.begin() + at, s.begin() + at + SegmentLength(s, at));
             s.insert(s.begin() + at, sof.begin(), sof.end());
         },
         WsqError::kBadStream},
        {"even-length filters", [](Bytes &s) { s[Find(s, kDtt) + 4] = 8; }, WsqError::kUnsupported},
        {"transform table sign byte", [](Bytes &s) { s[Find(s, kDtt) + 6] = 7; }, WsqError::kBadStream},
        {"no transform table",
         [](Bytes &s) {
             // Takes out the marker and the whole segment, so the segments around it still join up
             // and the missing table is the only thing wrong.
             const std::size_t at = Find(s, kDtt);
             s.erase(s.begin() + at, s.begin() + at + SegmentLength(s, at));
         },
         WsqError::kBadStream},
        {"quantisation table length", [](Bytes &s) { s[Find(s, kDqt) + 3] -= 1; }, WsqError::kBadStream},
        {"more coefficients than sent subbands", [](Bytes &s) { s[Find(s, kDqt) + 8] = 0, s[Find(s, kDqt) + 9] = 0; },
         WsqError::kBadStream},
        {"undefined Huffman table", [](Bytes &s) { s[Find(s, kSob) + 4] = 5; }, WsqError::kBadStream},
        {"Huffman table number", [](Bytes &s) { s[Find(s, 0xA6) + 4] = 9; }, WsqError::kBadStream},
    };
    for (const Case &c : cases) {
        Bytes stream = SmallStream();
        c.edit(stream);
        // Refusal makes its checks in its own body; the trace adds the name of the case to their
        // failure messages.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Refusal(stream), c.expected);
    }
}

TEST(WsqDecoderInput, FrameBeyondThePixelLimitIsRefusedBeforeAllocation) {
    // The limit is 4,095 pixels, one fewer than the 4,096 of the frame, so this tests the exact
    // boundary.
    EXPECT_EQ(Refusal(SmallStream(), WsqLimits{64 * 64 - 1}), WsqError::kTooLarge);
    // 65535 x 65535 announced by a tiny stream.
    Bytes stream = SmallStream();
    // Offsets 6 to 9 hold height and width, so four bytes of 0xFF set both to 65535. That is over
    // four billion pixels, and the call below relies on the default limit to refuse them.
    const std::size_t sof = Find(stream, kSof);
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(sof + 6),
              stream.begin() + static_cast<std::ptrdiff_t>(sof + 10), 0xFF);
    EXPECT_EQ(Refusal(stream), WsqError::kTooLarge);
}

TEST(WsqDecoderInput, EveryCutShortStreamIsRefused) {
    const Bytes stream = SmallStream();
    // Runs from the empty stream to the one that lacks just its last byte; the complete stream is
    // left out because it decodes.
    for (std::size_t length = 0; length < stream.size(); ++length) {
        SCOPED_TRACE(length);
        // The kind of error may depend on where the cut falls, so only the general checks in
        // Refusal apply.
        Refusal(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length)));
    }
}

// A seeded mutation loop: whatever the decoder makes of a damaged stream, it either
// returns a whole image of the announced size or an error with a reason. Run under
// the sanitizers this also checks every read stays inside the stream.
void Mutate(const Bytes &original, int rounds, unsigned seed) {
    // The sequence depends only on the seed, so a failing round number can be replayed.
    std::mt19937 random(seed);
    // A limit of 1,048,576 pixels keeps a damaged frame header from asking for a huge image in the
    // middle of the loop.
    const WsqLimits limits{std::size_t{1} << 20};
    int decoded = 0;
    for (int round = 0; round < rounds; ++round) {
        Bytes stream = original;
        const int edits = 1 + static_cast<int>(random() % 8);
        // Erasing can use up the stream, and the remainder by its size would then divide by zero.
        for (int e = 0; e < edits && !stream.empty(); ++e) {
            const std::size_t at = random() % stream.size();
            switch (random() % 4) {
            case 0:
                stream[at] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                stream[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 2:
                // Erasing or inserting a byte shifts everything behind it, so lengths and markers
                // no longer line up, while the first two kinds of edit keep the positions.
                stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
                break;
            }
        }
        WsqImage image;
        const WsqStatus status = wsq_decode_mem(image, stream, limits);
        if (status.ok()) {
            ++decoded;
            // Each side is widened before the multiplication, so the product is not computed in
            // int.
            ASSERT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height)) << "round " << round;
        } else {
            ASSERT_STRNE(status.message, "") << "round " << round;
            ASSERT_TRUE(image.pixels.empty()) << "round " << round;
        }
    }
    // Damage inside the coded data often still decodes; damage anywhere else mostly not.
    EXPECT_GT(decoded, 0);
    // The two bounds make sure that both branches above ran: a seed with no decoded round, or with
    // nothing but decoded ones, would leave one of them untested.
    EXPECT_LT(decoded, rounds);
}

TEST(WsqDecoderInput, MutatedSmallStreamsNeverCrash) { Mutate(SmallStream(), 4000, 2024); }

TEST(WsqDecoderInput, MutatedReferenceStreamsNeverCrash) {
    const auto dir = wsqtest::ReferenceDir();
    // GTEST_SKIP returns from the test, so dir is dereferenced only when it holds a path.
    if (!dir) GTEST_SKIP() << "reference WSQ streams not present";
    Mutate(wsqtest::ReadFile(*dir / "db1-101_1-r0.75.wsq"), 300, 99);
}

}  // namespace
}  // namespace ridgematch::wsq
