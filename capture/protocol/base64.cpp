/*
 * Turns bytes into Base64 text and back. A table computed at compile time inverts the alphabet, so
 * decoding costs one lookup per character. The string overloads forward to the pointer versions,
 * which hold no state and return an empty string for null or empty input.
 */
#include <array>
#include <string_view>

#include "fingerio/data_utils.h"

Base64 base64;

namespace {

constexpr std::string_view base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet keep -1, which the decoder reads as the end of the text. The element
// type is signed char because plain char is unsigned on some platforms.
constexpr std::array<signed char, 256> MakeDecodeTable() {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < base64_chars.size(); ++i)
        table[static_cast<unsigned char>(base64_chars[i])] = static_cast<signed char>(i);
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

}  // namespace

std::string Base64::base64_encode(const unsigned char *bytes, int in_len) const {
    std::string text;
    if (!bytes || in_len <= 0) return text;
    text.reserve((static_cast<std::size_t>(in_len) + 2) / 3 * 4);
    for (int i = 0; i < in_len; i += 3) {
        const int left = in_len - i;
        // Bytes missing from the last group count as zero. "Ma" (4D 61) gives 0x4D6100, whose
        // 6-bit values 19, 22 and 4 become "TWE", and "=" fills the fourth place.
        const unsigned group = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        text += base64_chars[group >> 18 & 0x3F];
        text += base64_chars[group >> 12 & 0x3F];
        text += left > 1 ? base64_chars[group >> 6 & 0x3F] : '=';
        text += left > 2 ? base64_chars[group & 0x3F] : '=';
    }
    return text;
}

std::string Base64::base64_encode(const std::string &s) const {
    return base64_encode(reinterpret_cast<const unsigned char *>(s.data()), static_cast<int>(s.size()));
}

std::string Base64::base64_decode(const char *encoded, int in_len) const {
    std::string bytes;
    if (!encoded || in_len <= 0) return bytes;
    unsigned group = 0;
    int held = 0;
    for (int i = 0; i < in_len; ++i) {
        // The cast keeps characters above 127 from becoming negative indexes.
        const int value = kDecode[static_cast<unsigned char>(encoded[i])];
        if (value < 0) break;  // "=" and any other outside character end the text
        group = group << 6 | static_cast<unsigned>(value);
        if (++held == 4) {
            bytes += static_cast<char>(group >> 16 & 0xFF);
            bytes += static_cast<char>(group >> 8 & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
            held = 0;
        }
    }
    // Two leftover characters carry one byte, three carry two; one carries nothing.
    if (held >= 2) bytes += static_cast<char>(group << (6 * (4 - held)) >> 16 & 0xFF);
    // For "TWE=" group is 0x13584 here; the line above yields 0x4D and this one 0x61.
    if (held == 3) bytes += static_cast<char>(group << 6 >> 8 & 0xFF);
    return bytes;
}

std::string Base64::base64_decode(const std::string &decode_string) const {
    return base64_decode(decode_string.data(), static_cast<int>(decode_string.size()));
}
