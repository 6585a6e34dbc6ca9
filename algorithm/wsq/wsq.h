// The WSQ codec (FBI WSQ gray-scale fingerprint image compression): 8-bit grey
// images to and from WSQ streams that any standard WSQ encoder or decoder reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "wsq/wsq_status.h"

namespace ridgematch::wsq {

// Compresses a width x height 8-bit image (row by row) at `bitRate` bits per pixel
// (0 < bitRate <= 8) into `stream`. `ppi` is the resolution (-1 unknown). `comment`:
// null writes only the NIST_COM comment; a NIST_COM text is merged into it; any other
// text, the empty one included, follows it as a comment segment of its own.
WsqStatus wsq_encode_mem(std::vector<std::uint8_t> &stream, float bitRate, std::span<const std::uint8_t> pixels,
                         int width, int height, int depth, int ppi, const char *comment);

struct WsqImage {
    int width = 0;
    int height = 0;
    int depth = 8;
    int ppi = -1;  // from the NIST_COM comment, -1 when absent
    bool lossy = true;
    std::vector<std::uint8_t> pixels;
};

// The decoder refuses frames larger than this rather than allocate for them.
struct WsqLimits {
    std::size_t maxPixels = std::size_t{1} << 24;
};

// Decompresses a stream; on failure `image` is left empty and the status says why.
WsqStatus wsq_decode_mem(WsqImage &image, std::span<const std::uint8_t> stream, const WsqLimits &limits = {});

}  // namespace ridgematch::wsq
