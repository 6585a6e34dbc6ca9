// The image descriptor that the extraction core and the image codec take: the size
// travels with the pixels, so that each can refuse an image it was not made for.
#pragma once

#include <cstdint>

namespace ridgematch {

struct tagFpImage {
    std::int64_t width;
    std::int64_t height;
    const std::uint8_t *pixels;
};

}  // namespace ridgematch
