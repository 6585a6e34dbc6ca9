// A text taken character by character, as the log and the argument rules see it: each
// unit is one UTF-8 character, or one byte that does not start a valid character.
#pragma once

#include <glib.h>

#include <string_view>

namespace fpservice {

struct TextUnit {
    std::string_view bytes;
    gunichar character = 0;  // meaningful only when valid
    bool valid = false;      // a whole UTF-8 character

    // C0, DEL and C1: what moves a terminal's cursor, ends a line or starts an escape.
    bool IsControl() const { return character < 0x20 || (character >= 0x7F && character < 0xA0); }
    bool IsPlain() const { return valid && !IsControl(); }
};

// Calls visit(unit) for each unit in order until it returns false; false when it did.
template <typename Visit>
bool ForEachTextUnit(std::string_view text, Visit visit) {
    const char *at = text.data();
    const char *const end = text.data() + text.size();
    while (at < end) {
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        const bool valid = c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2);
        const char *next = valid ? g_utf8_next_char(at) : at + 1;
        if (!visit(TextUnit{std::string_view(at, static_cast<std::size_t>(next - at)), c, valid})) return false;
        at = next;
    }
    return true;
}

}  // namespace fpservice
