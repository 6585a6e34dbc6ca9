// Texts that cross the integration interfaces: Base64 records read only as far as a
// record reaches, decimal numbers as a caller writes them, and Base64 written out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fingerio::integration {

// The bytes of a zero-terminated Base64 text, at most `maxBytes` of them: the text is
// read up to its zero but no further than those bytes need, whatever its length. A null
// text gives no bytes.
std::string DecodeBase64Prefix(const char *text, std::size_t maxBytes);

// The decimal value of a text as a caller writes it: blanks, a sign and digits; what
// follows the digits is ignored, a text without digits is 0, and a value beyond an int
// is the nearest int.
int DecimalValue(std::string_view text);
int DecimalValue(const char *text);

// True when every character is a hexadecimal digit (either case).
bool IsHexText(std::string_view text);

// The bytes of a hexadecimal text, or nothing when a character is not a digit or the
// digits do not pair.
std::optional<std::vector<unsigned char>> HexBytes(std::string_view text);

// Writes the Base64 text of `bytes` and a terminating zero to `out`, which has room
// for it (4 characters per 3 bytes, rounded up, and the zero).
void WriteBase64(std::span<const std::uint8_t> bytes, char *out);

}  // namespace fingerio::integration
