// libFuzzer: text from outside through the GB2312 and UTF-8 conversions, into output
// buffers of every size from none to more than enough (the input's first byte picks
// it). A conversion answers 0 or -1 and never writes past the buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fingerio/data_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t room = data[0] < 192 ? data[0] % 64 : 4 * size;
    const char *text = reinterpret_cast<const char *>(data + 1);
    const int length = static_cast<int>(size - 1);
    for (auto convert : {u2g, g2u}) {
        std::vector<char> out(room);
        const int result = convert(text, length, out.data(), static_cast<int>(room));
        if (result != 0 && result != -1) __builtin_trap();
    }
    const std::string utf8 = string_To_UTF8(std::string(text, static_cast<std::size_t>(length)));
    if (utf8.size() > 254) __builtin_trap();
    return 0;
}
