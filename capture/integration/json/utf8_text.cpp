/*
 * Walks texts one UTF-8 character at a time. CharacterLength judges the bytes at the front, and
 * its 0 for an invalid start makes ValidUtf8 replace a byte and CutUtf8 stop.
 */
#include "integration/json/utf8_text.h"

#include <cstdint>

namespace fingerio::integration {
namespace {

// The length of the valid UTF-8 character at the start of `text` (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t CharacterLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // Tests the position first, so a character broken off at the end of the text counts as invalid
    // and is not read past.
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    // Needs at least one byte; both callers loop only while text is left.
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
    std::string valid;
    while (!text.empty()) {
        const std::size_t length = CharacterLength(text);
        valid.append(length ? text.substr(0, length) : std::string_view("?"));
        text.remove_prefix(length ? length : 1);
    }
    return valid;
}

std::string_view CutUtf8(std::string_view text, std::size_t bytes) {
    std::size_t kept = 0;
    while (kept < text.size()) {
        const std::size_t length = CharacterLength(text.substr(kept));
        // Also ends at the first invalid byte, so text after it is dropped even when it would fit.
        if (length == 0 || kept + length > bytes) break;
        kept += length;
    }
    return text.substr(0, kept);
}

}  // namespace fingerio::integration
