// The processing of one image as a table of steps over shared working areas, so
// that the pipeline runs them in order and benchmarks can time each on its own.
#pragma once

#include <cstddef>
#include <span>

#include "extract/image_geometry.h"
#include "extract/minutia_list.h"

namespace ridgematch {

// Working areas of one processing, carved from one block: the image being
// processed, a second image (contrast-enhanced, then five-point smoothed, then the
// binary image before thinning), the direction map with background flags, the
// ridge distance map, the direction map of the binary image; and the two lists.
struct ProcessingAreas {
    static constexpr std::size_t kBlockSize = 2 * kImageSize + 3 * kGridPoints;
    ProcessingAreas(const std::uint8_t *pixels, std::uint8_t *block, tagFCPointArr &candidates, tagFCMinutiae &minutiae)
        : pixels(pixels),
          image(block, kImageSize),
          second(block + kImageSize, kImageSize),
          directions(block + 2 * kImageSize, kGridPoints),
          ridgeDistance(block + 2 * kImageSize + kGridPoints, kGridPoints),
          binaryDirections(block + 2 * kImageSize + 2 * kGridPoints, kGridPoints),
          candidates(candidates),
          minutiae(minutiae) {}
    const std::uint8_t *pixels;  // the caller's image, only read
    Image image, second;
    GridMap directions, ridgeDistance, binaryDirections;
    tagFCPointArr &candidates;
    tagFCMinutiae &minutiae;
    int score = 0;  // image quality score of the first orientation analysis
};

struct ProcessingStep {
    const char *name;
    int (*run)(ProcessingAreas &areas);  // 0, or kNoMemory
};

// From the grey image to the selected minutiae, in order. The image quality
// score is measured on the smoothed, contrast-enhanced image that the rest of the
// processing starts from, so that image is computed once.
extern const std::span<const ProcessingStep> kProcessingSteps;

}  // namespace ridgematch
