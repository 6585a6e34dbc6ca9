// libFuzzer: the bytes of an image file (PGM, BMP or raw) from outside into the tools'
// reader. It gives an image whose pixels fill its size, or an error that says why.
#include <cstdint>
#include <string>

#include "imagefile/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string error;
    const auto image = imagefile::DecodeGrey({data, size}, error);
    const bool whole = image && image->width > 0 && image->height > 0 &&
                       image->pixels.size() == static_cast<std::size_t>(image->width) * image->height;
    if (image ? !whole : error.empty()) __builtin_trap();
    return 0;
}
