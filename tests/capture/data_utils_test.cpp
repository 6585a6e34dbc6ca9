/*
 * Checks the Base64, CRC-8, character set and hex text helpers against known answers and against
 * bad lengths, null pointers and malformed text. The tests share no state and can run in any
 * order. Random inputs come from generators with fixed seeds, so a failing round comes back on the
 * next run. Several output buffers are filled with marker values beforehand, which shows what a
 * call wrote and what it left alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fingerio/data_utils.h"

namespace {

// Appends byte by byte, so a zero byte stays part of the string, as in {0xFF, 0xFE, 0x00}, where a
// plain literal converted to std::string would end.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

TEST(Base64, EncodesAndPads) {
    // The last case reaches both ends of the alphabet: FF FE 00 splits into the six-bit values 63,
    // 63, 56 and 0, which are "//4A".
    const std::pair<std::string, std::string> cases[] = {{"abc", "YWJj"},        {"ab", "YWI="},
                                                         {"a", "YQ=="},          {"", ""},
                                                         {"foobar", "Zm9vYmFy"}, {Bytes({0xFF, 0xFE, 0x00}), "//4A"}};
    for (const auto &[plain, text] : cases) {
        EXPECT_EQ(base64.base64_encode(plain), text) << text;
        EXPECT_EQ(base64.base64_decode(text), plain) << text;
    }
}

TEST(Base64, DecodeStopsAtPaddingOrForeignCharacter) {
    // Only whole bytes come out. "YWI" carries 18 bits and gives two bytes, "Y" carries 6 and
    // gives none, and "YW Jj" stops at the space with 12 bits, which is one byte.
    const std::pair<std::string, std::string> cases[] = {{"YWI", "ab"},  {"YQ", "a"},          {"Y", ""},
                                                         {"YW Jj", "a"}, {"YWJj=YWJj", "abc"}, {"YWJj\nYWJj", "abc"},
                                                         {"****", ""},   {"YWJjZA==", "abcd"}};
    for (const auto &[text, plain] : cases) EXPECT_EQ(base64.base64_decode(text), plain) << text;
}

TEST(Base64, RoundTripsRandomBinaryData) {
    std::mt19937 random(20261216);
    for (int length = 0; length < 300; ++length) {
        std::vector<unsigned char> data(static_cast<std::size_t>(length));
        for (auto &byte : data) byte = static_cast<unsigned char>(random());
        const std::string text = base64.base64_encode(data.data(), length);
        ASSERT_EQ(text.size() % 4, 0u);
        // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 =
        // 8.
        ASSERT_EQ(text.size(), static_cast<std::size_t>((length + 2) / 3 * 4));
        const std::string back = base64.base64_decode(text.data(), static_cast<int>(text.size()));
        ASSERT_EQ(back, std::string(data.begin(), data.end())) << "length " << length;
    }
}

TEST(Base64, BadArgumentsGiveEmptyText) {
    const unsigned char byte = 1;
    EXPECT_EQ(base64.base64_encode(nullptr, 5), "");
    EXPECT_EQ(base64.base64_encode(&byte, -1), "");
    EXPECT_EQ(base64.base64_decode(nullptr, 8), "");
    EXPECT_EQ(base64.base64_decode("YWJj", -4), "");
    // A length shorter than the text reads only that many characters.
    EXPECT_EQ(base64.base64_decode("YWJjYWJj", 4), "abc");
}

TEST(Base64, MalformedTextNeverReadsPastItsLength) {
    // Each text sits at the end of its own exactly-sized heap block, so a read past
    // the given length is caught by the sanitizer build.
    std::mt19937 random(7);
    // Padding, line breaks and foreign characters are mixed with valid ones, so decoding stops at
    // many different places.
    const std::string alphabet = "ABCxyz019+/=\n -_*\xFF";
    for (int round = 0; round < 2000; ++round) {
        const std::size_t length = random() % 24;
        auto text = std::make_unique<char[]>(length);
        for (std::size_t i = 0; i < length; ++i) text[i] = alphabet[random() % alphabet.size()];
        const std::string decoded = base64.base64_decode(text.get(), static_cast<int>(length));
        // Four characters carry at most three bytes; the longest text here, 23 characters, may
        // give no more than 17.
        ASSERT_LE(decoded.size(), length * 3 / 4);
    }
}

TEST(Crc8, Table) {
    EXPECT_EQ(crctable[0], 0);
    EXPECT_EQ(crctable[1], 0xD5);
    // The two tables differ at entry 1, so the 0xD5 expected from cal_crc_table below shows that
    // it works with crctable.
    EXPECT_EQ(crc_table[1], 0x31);
    const unsigned char one[] = {0x01};
    const unsigned char two[] = {0x01, 0x00};
    EXPECT_EQ(cal_crc_table(one, 1), 0xD5);
    // The sum starts at 0 and each step looks up the sum combined with the next byte: 0x01 gives
    // 0xD5, and 0x00 then leads to entry 0xD5.
    EXPECT_EQ(cal_crc_table(two, 2), crctable[0xD5]);
    const unsigned char check[] = "123456789";
    // The length 9 leaves out the terminator that the array also holds.
    EXPECT_EQ(cal_crc_table(check, 9), 0xBC);
    EXPECT_EQ(cal_crc_table(check, 0), 0);
    EXPECT_EQ(cal_crc_table(check, -3), 0);
    EXPECT_EQ(cal_crc_table(nullptr, 9), 0);
}

TEST(Charset, Gb2312RoundTrip) {
    const std::string utf8 = "参数错误";
    char gb[100];
    ASSERT_EQ(u2g(utf8.data(), static_cast<int>(utf8.size()), gb, sizeof gb), 0);
    // Four characters of three UTF-8 bytes become four of two bytes. The buffer is not
    // initialized, so reading it as a string relies on u2g writing the terminator.
    EXPECT_EQ(std::string(gb), Bytes({0xB2, 0xCE, 0xCA, 0xFD, 0xB4, 0xED, 0xCE, 0xF3}));
    char back[100];
    ASSERT_EQ(g2u(gb, static_cast<int>(std::strlen(gb)), back, sizeof back), 0);
    EXPECT_EQ(std::string(back), utf8);
    EXPECT_EQ(string_To_UTF8(gb), utf8);
}

TEST(Charset, Failures) {
    char out[8];
    const std::string utf8 = "参数错误";
    EXPECT_EQ(code_convert("no-such-charset", "utf-8", "a", 1, out, sizeof out), -1);
    // Eight GB2312 bytes do not fit in a four-byte buffer.
    EXPECT_EQ(u2g(utf8.data(), static_cast<int>(utf8.size()), out, 4), -1);
    EXPECT_EQ(u2g(nullptr, 3, out, sizeof out), -1);
    EXPECT_EQ(u2g("a", -1, out, sizeof out), -1);
    EXPECT_EQ(u2g("a", 1, nullptr, 8), -1);
    EXPECT_EQ(u2g("a", 1, out, 0), -1);
    // Bytes that are not GB2312 give the empty text.
    EXPECT_EQ(string_To_UTF8(Bytes({0xFF, 0xFF, 0xFF})), "");
    // A text longer than 254 bytes once converted does not convert.
    EXPECT_EQ(string_To_UTF8(std::string(300, 'x')), "");
    EXPECT_EQ(string_To_UTF8(std::string(254, 'x')), std::string(254, 'x'));
}

TEST(HexText, Conversions) {
    const unsigned char bytes[] = {0x0A, 0xFF};
    // The filler shows a missing terminator: without one, the first result would read "0AFFzzz".
    char text[8] = "zzzzzzz";
    EXPECT_EQ(Hex2Asc(text, bytes, 2), 1);
    EXPECT_STREQ(text, "0AFF");
    EXPECT_EQ(Hex2Asc(text, bytes, 0), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Hex2Asc(text, bytes, -2), 1);
    EXPECT_STREQ(text, "");

    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The length counts hex digits, not bytes, so 4 digits fill two bytes. Lower case is accepted.
    EXPECT_EQ(Asc2Hex(out, "0aff", 4), 1);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    out[0] = out[1] = 0xEE;
    // An odd last digit is dropped: "0AF" writes one byte, and out[1] keeps its marker.
    Asc2Hex(out, "0AF", 3);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xEE);
    Asc2Hex(out, "A", 1);
    EXPECT_EQ(out[0], 0x0A);
    // A non-digit counts as -1: ('g', '1') gives -16 + 1 truncated to 8 bits.
    Asc2Hex(out, "g1", 2);
    EXPECT_EQ(out[0], 0xF1);
}

TEST(HexText, OneCharacter) {
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {' ', -1}, {'\0', -1}};
    // The message prints the character code because '\0' would not be visible as text.
    for (auto [ch, value] : cases) EXPECT_EQ(OneChar2Hex(ch), value) << static_cast<int>(ch);
}

}  // namespace
