/*
 * Checks the byte lists that makeSpeakList builds for each prompt situation, and the checksum that
 * closes them. A list is 0xF1, the prompt bytes, 0xF3 and the low byte of the sum of all of these.
 * The table compares whole lists, while the second test calls SpeakCheckSum directly and then on a
 * finished list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fingerio/voice_prompt.h"

namespace {

// Reads up to the terminating zero. The cast matters where char is signed: 0xF1 would otherwise
// arrive as -15 and never equal the expected 241.
std::vector<int> ListBytes(int mode, int p, int q) {
    const char *list = makeSpeakList(mode, p, q);
    std::vector<int> bytes;
    for (const char *c = list; *c; ++c) bytes.push_back(static_cast<unsigned char>(*c));
    return bytes;
}

struct Case {
    int mode, p, q;
    std::vector<int> bytes;
};

// The rows probe the edges of the position range: 11 and 20 give their own bytes 0x01 and 0x0A,
// while 10, 21 and 99 share 0x0B. Modes 0, 14 and -1 give a list without prompt bytes.
TEST(MakeSpeakList, EverySituation) {
    const Case cases[] = {
        {SPEAK_GETFP_POS, 99, 0, {0xF1, 0x0B, 0xF3, 0xEF}},
        {SPEAK_GETFP_POS, 11, 0, {0xF1, 0x01, 0xF3, 0xE5}},
        {SPEAK_GETFP_POS, 20, 0, {0xF1, 0x0A, 0xF3, 0xEE}},
        {SPEAK_GETFP_POS, 10, 0, {0xF1, 0x0B, 0xF3, 0xEF}},
        {SPEAK_GETFP_POS, 21, 0, {0xF1, 0x0B, 0xF3, 0xEF}},
        {SPEAK_GETFP_AGAIN, 12, 0, {0xF1, 27, 13, 0xF3, (0xF1 + 27 + 13 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_AGAIN, 0, 0, {0xF1, 27, 22, 0xF3, (0xF1 + 27 + 22 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_FINISH, 0, 0, {0xF1, 0x1B, 0x1D, 0xF3, 0x1C}},
        {SPEAK_GETFP_TWOPOS, 12, 17, {0xF1, 0x02, 0x21, 0x23, 0xF3, 0x2A}},
        {SPEAK_GETFP_TWOPOS, 12, 15, {0xF1, 0x02, 32, 38, 0xF3, (0xF1 + 2 + 32 + 38 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_TWOPOS, 0, 0, {0xF1, 11, 0xF3, (0xF1 + 11 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_TWOPOS, 12, 99, {0xF1, 2, 0xF3, (0xF1 + 2 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_FAIL, 11, 0, {0xF1, 28, 24, 0xF3, (0xF1 + 28 + 24 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_FAIL2, 11, 0, {0xF1, 28, 24, 0xF3, (0xF1 + 28 + 24 + 0xF3) & 0xFF}},
        {SPEAK_MATCH_BEGAIN, 11, 0, {0xF1, 0xF3, 0xE4}},
        {SPEAK_MATCH_SUCCESE, 0, 0, {0xF1, 27, 30, 0xF3, (0xF1 + 27 + 30 + 0xF3) & 0xFF}},
        {SPEAK_MATCH_FAIL, 0, 0, {0xF1, 28, 26, 0xF3, (0xF1 + 28 + 26 + 0xF3) & 0xFF}},
        {SPEAK_MATCH_FAIL2, 0, 0, {0xF1, 28, 26, 0xF3, (0xF1 + 28 + 26 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_AGAIN_POS, 20, 0, {0xF1, 21, 0xF3, (0xF1 + 21 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_AGAIN_POS, 0, 0, {0xF1, 22, 0xF3, (0xF1 + 22 + 0xF3) & 0xFF}},
        {SPEAK_MATCH_TIMEOUT, 0, 0, {0xF1, 28, 25, 0xF3, (0xF1 + 28 + 25 + 0xF3) & 0xFF}},
        {SPEAK_GETFP_TIMEOUT, 0, 0, {0xF1, 28, 23, 0xF3, (0xF1 + 28 + 23 + 0xF3) & 0xFF}},
        {0, 11, 0, {0xF1, 0xF3, 0xE4}},
        {14, 11, 0, {0xF1, 0xF3, 0xE4}},
        {-1, 11, 0, {0xF1, 0xF3, 0xE4}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ListBytes(c.mode, c.p, c.q), c.bytes) << "mode " << c.mode << " p " << c.p << " q " << c.q;
}

TEST(SpeakCheckSum, SumsUpToTheZero) {
    // 0xF1 + 0xF3 is 0x1E4, of which the low byte 0xE4 remains.
    EXPECT_EQ(SpeakCheckSum("\xF1\xF3"), 0xE4);
    EXPECT_EQ(SpeakCheckSum(""), 0);
    EXPECT_EQ(SpeakCheckSum(nullptr), 0);
    const char *list = makeSpeakList(SPEAK_GETFP_FINISH, 0, 0);
    // Drops the last byte, the checksum itself, so that the sum is taken over the same bytes as
    // when the list was built.
    std::string withoutSum(list, std::strlen(list) - 1);
    EXPECT_EQ(SpeakCheckSum(withoutSum.c_str()), static_cast<unsigned char>(list[std::strlen(list) - 1]));
}

}  // namespace
