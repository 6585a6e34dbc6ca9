/*
 * Wraps the WSQ codec for the algorithm's images, folding its status into 0 or one of two error
 * codes.
 */
#include "image/wsq_stream.h"

#include "wsq/wsq.h"

namespace ridgematch {

int WriteToWSQStream(const tagFpImage &image, float bitRate, std::vector<std::uint8_t> &stream) {
    constexpr int kDepth = 8, kPpi = 500;
    stream.clear();
    // The stream is cleared before this test, so refused input cannot leave an earlier result in
    // it.
    if (!image.pixels || image.width <= 0 || image.height <= 0) return kWsqCodecFailure;
    const std::span<const std::uint8_t> pixels(image.pixels, static_cast<std::size_t>(image.width * image.height));
    const wsq::WsqStatus status = wsq::wsq_encode_mem(stream, bitRate, pixels, static_cast<int>(image.width),
                                                      static_cast<int>(image.height), kDepth, kPpi, "");
    return status.ok() ? 0 : kWsqCodecFailure;
}

int ReadWSQStream(std::span<const std::uint8_t> stream, std::size_t maxPixels, DecodedFpImage &image,
                  std::string *error) {
    wsq::WsqImage decoded;
    const wsq::WsqStatus status = wsq::wsq_decode_mem(decoded, stream, wsq::WsqLimits{maxPixels});
    if (!status.ok()) {
        // Filled for an oversized frame as well as for a codec failure, and left untouched on
        // success.
        if (error) *error = status.message;
        // Drops whatever the caller's image held, so a failed decode leaves it 0 x 0 without
        // pixels.
        image = {};
        return status.error == wsq::WsqError::kTooLarge ? kWsqFrameTooLarge : kWsqCodecFailure;
    }
    image = {decoded.width, decoded.height, std::move(decoded.pixels)};
    return 0;
}

}  // namespace ridgematch
