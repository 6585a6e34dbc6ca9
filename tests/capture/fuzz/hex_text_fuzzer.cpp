// libFuzzer: hexadecimal text from outside, and bytes to write as hexadecimal. Reading
// writes exactly half the text's length (the sanitizer watches the buffer's end);
// writing gives two digits a byte that read back to the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fingerio/data_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const int length = static_cast<int>(size);
    std::vector<unsigned char> bytes(size / 2);
    const std::vector<char> text(data, data + size);
    if (Asc2Hex(bytes.data(), text.data(), length) != 1) __builtin_trap();

    std::vector<char> written(2 * size + 1, 'x');
    if (Hex2Asc(written.data(), data, length) != 1 || std::strlen(written.data()) != 2 * size) __builtin_trap();
    std::vector<unsigned char> back(size);
    Asc2Hex(back.data(), written.data(), static_cast<int>(2 * size));
    if (size > 0 && std::memcmp(back.data(), data, size) != 0) __builtin_trap();
    return 0;
}
