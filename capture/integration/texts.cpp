/*
 * Converts between callers' texts and bytes or numbers. Reading bounds its input or result: Base64
 * by the bytes wanted, decimals by the range of int, hexadecimal by a check before conversion.
 * Writing relies on the caller's buffer being large enough.
 */
#include "integration/texts.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "fingerio/data_utils.h"

namespace fingerio::integration {

std::string DecodeBase64Prefix(const char *text, std::size_t maxBytes) {
    if (!text) return {};
    // Base64 carries 3 bytes in 4 characters, so whole groups are read: 5 bytes need (5 + 2) / 3 *
    // 4 = 8 characters. Those can decode to 6 bytes, hence the cut below.
    const std::size_t neededCharacters = (maxBytes + 2) / 3 * 4;
    const std::size_t length = strnlen(text, neededCharacters);
    std::string bytes = base64.base64_decode(text, static_cast<int>(length));
    if (bytes.size() > maxBytes) bytes.resize(maxBytes);
    return bytes;
}

int DecimalValue(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // The limit lies one past INT_MAX so that 2147483648 with a minus sign still gives INT_MIN
        // exactly; stopping here also keeps value from overflowing on long digit runs.
        if (value > static_cast<long long>(INT_MAX) + 1) break;  // the nearest int is known
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int DecimalValue(const char *text) { return text ? DecimalValue(std::string_view(text)) : 0; }

bool IsHexText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return OneChar2Hex(c) >= 0; });
}

std::optional<std::vector<unsigned char>> HexBytes(std::string_view text) {
    if (text.size() % 2 != 0 || !IsHexText(text)) return std::nullopt;
    std::vector<unsigned char> bytes(text.size() / 2);
    Asc2Hex(bytes.data(), text.data(), static_cast<int>(text.size()));
    return bytes;
}

void WriteBase64(std::span<const std::uint8_t> bytes, char *out) {
    if (!out) return;
    const std::string text = base64.base64_encode(bytes.data(), static_cast<int>(bytes.size()));
    std::memcpy(out, text.c_str(), text.size() + 1);
}

}  // namespace fingerio::integration
