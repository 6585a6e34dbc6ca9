/*
 * Formats in two passes, one that measures and one that writes; a format that fails or yields
 * nothing gives an empty text.
 */
#include "session/string_format.h"

#include <cstdarg>
#include <cstdio>

namespace fingerio {

std::string string_format(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list sizing;
    // A pass uses up its argument list, so measuring works on a copy.
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, sizing);
    va_end(sizing);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // The extra byte is the string's own terminator, which vsnprintf overwrites with another
        // zero.
        std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    }
    va_end(args);
    return text;
}

}  // namespace fingerio
