/*
 * Encodes the image at falling bit rates and wraps the first stream that fits into an image
 * record.
 */
#include "image/record_compression.h"

#include <cstdio>

#include "image/image_record.h"
#include "ridgematch.h"

namespace ridgematch {

int CompressImageRecord(const ImageRecordHeader &header, const std::uint8_t *pixels, int ratio, std::uint8_t *record,
                        char *message, const StreamEncoder &encode) {
    constexpr int kFailed = -9;
    const tagFpImage image{FP_IMAGE_WIDTH, FP_IMAGE_HEIGHT, pixels};
    std::vector<std::uint8_t> stream;
    for (int r = ratio; r <= kLargestCompressRatio; ++r) {
        // Ratio 5 gives 1.6 bits per pixel, ratio 20 gives 0.4.
        const float bitRate = 8.0f / static_cast<float>(r);
        // An empty stream must stop here: its data pointer may be null, which
        // MakeIDImgDataFromWsqBytes would turn into a valid record without an image.
        if (encode(image, bitRate, stream) != 0 || stream.empty()) {
            std::snprintf(message, FP_MESSAGE_SIZE, "%s", "Error occurred in encoding image!");
            return kFailed;
        }
        if (stream.size() <= kMaxWsqStreamLength)
            return MakeIDImgDataFromWsqBytes(header.scannerType, header.enrolResult, stream.data(), header.fingerCode,
                                             stream.size(), record);
    }
    return kFailed;
}

}  // namespace ridgematch
