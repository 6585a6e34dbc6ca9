// libFuzzer: a compressed image record from outside into FP_Decompress. Input: one
// byte whose bit 0 sets the record's stream length to the stream bytes given and whose
// bit 1 asks for a right check byte behind the stream, then the record (zeros where the
// input ends). The image is written whole on success, zeroed for a record without an
// image and left alone on every other failure.
#include <algorithm>
#include <cstring>
#include <vector>

#include "image/image_record.h"
#include "record_input.h"
#include "ridgematch.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FP_Begin() == 1 ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace ridgematch;
    std::span<const std::uint8_t> input(data, size);
    const auto edits = fuzzing::Take<1>(input)[0];
    const std::size_t given = std::min(input.size(), kImageRecordSize);
    auto record = fuzzing::Take<kImageRecordSize>(input);
    if (edits & 1) {
        const std::size_t length = std::min(given - std::min(given, image_record::kStream), kMaxWsqStreamLength);
        record[image_record::kStreamLength] = static_cast<std::uint8_t>(length >> 8);
        record[image_record::kStreamLength + 1] = static_cast<std::uint8_t>(length);
    }
    const std::size_t length =
        std::size_t{record[image_record::kStreamLength]} << 8 | record[image_record::kStreamLength + 1];
    if ((edits & 2) && length <= kMaxWsqStreamLength) fuzzing::Seal(record, image_record::kStream + length);

    std::vector<std::uint8_t> image(FP_IMAGE_SIZE, 7);
    char message[FP_MESSAGE_SIZE];
    std::memset(message, 'x', sizeof message);
    const int result = FP_Decompress(record.data(), image.data(), message);
    const auto all = [&image](std::uint8_t value) {
        return std::all_of(image.begin(), image.end(), [value](std::uint8_t p) { return p == value; });
    };
    const bool imageFits = result == 1 || all(7) || (result == -1 && all(0));
    if (!imageFits || (result != 1 && result != -1 && result != -9) || !std::memchr(message, 0, sizeof message))
        __builtin_trap();
    return 0;
}
