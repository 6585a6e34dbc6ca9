// libFuzzer: Base64 text from outside, and bytes to encode. Decoding stops at the
// first character outside the alphabet; what it gives must encode to a text that
// decodes to the same bytes, and any bytes must come back from their own encoding.
#include <cstdint>
#include <string>

#include "fingerio/data_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const int length = static_cast<int>(size);
    const std::string decoded = base64.base64_decode(reinterpret_cast<const char *>(data), length);
    if (decoded.size() > size * 3 / 4 || base64.base64_decode(base64.base64_encode(decoded)) != decoded)
        __builtin_trap();
    const std::string encoded = base64.base64_encode(data, length);
    if (encoded.size() != (size + 2) / 3 * 4 || base64.base64_decode(encoded) != std::string(data, data + size))
        __builtin_trap();
    return 0;
}
