/*
 * Reads an image file, runs the extraction core on its pixels and builds the feature record,
 * handing it all back in one object. An empty return means the image could not be read; a failed
 * extraction still returns an object, with the reason in its result.
 */
#include "extraction.h"

namespace fptool {

std::optional<Extraction> ExtractFile(const std::filesystem::path &path, std::string &error) {
    auto image = imagefile::ReadSensorImage(path, error);
    if (!image) return std::nullopt;
    ridgematch::UseConstantTables();
    Extraction extraction;
    extraction.image = std::move(*image);
    extraction.trace = std::make_unique<ridgematch::ExtractionTrace>();
    std::uint8_t compressed[ridgematch::kCompressedMinutiaeSize] = {};
    // Points into the pixels now owned by the extraction, so the image has to be moved there
    // first.
    const ridgematch::tagFpImage descriptor{ridgematch::kImageWidth, ridgematch::kImageHeight,
                                            extraction.image.pixels.data()};
    extraction.result = ridgematch::MakeFeatImplTraced(&descriptor, compressed, extraction.trace.get());
    const ridgematch::ReferencePoints absent;
    // A failed extraction passes null in place of the compressed minutiae, so whatever the core
    // left in that buffer is not used.
    ridgematch::MakeIDFpDataFromOwnFeature(0, extraction.result == 0 ? compressed : nullptr, 99, absent,
                                           extraction.record, 0);
    return extraction;
}

const char *ResultText(int result) {
    switch (result) {
    case ridgematch::kExtractOk:
        return "ok";
    case ridgematch::kExtractNoMemory:
        return "out of memory";
    case ridgematch::kExtractBadInput:
        return "refused input or minutiae";
    case ridgematch::kExtractTooFewMinutiae:
        return "fewer than 7 minutiae";
    default:
        return "failed";
    }
}

}  // namespace fptool
