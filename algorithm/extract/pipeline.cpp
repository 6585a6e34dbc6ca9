// The extraction: the extraction quality from a first orientation analysis, then
// two rounds of ridge filtering and binarisation, thinning, minutiae detection and
// selection, and the encoding.
#include <algorithm>
#include <cstring>

#include "extract/extract.h"
#include "extract/processing.h"
#include "extract/stages.h"
#include "record/memory.h"

namespace ridgematch {
namespace {

// Tested after the final selection; a list of exactly 7 is accepted.
constexpr int kMinMinutiae = 7;

using Areas = ProcessingAreas;

// The steps work in place on shared areas, so their order is the data flow: a step must run before
// another overwrites what it reads. The area `second` is reused in this way for three different
// images.
constexpr ProcessingStep kSteps[] = {
    {"smoothing",
     [](Areas &a) {
         // The caller's pixels are read only here; everything after works on the copy.
         std::memcpy(a.image.data(), a.pixels, kImageSize);
         return SmoothingA(a.image);
     }},
    {"contrast",
     [](Areas &a) {
         // Contrast is raised in a copy, so `image` stays merely smoothed for the ridge filters.
         std::copy(a.image.begin(), a.image.end(), a.second.begin());
         return EnhanceContrast(a.second);
     }},
    // The map of this analysis is not used further; the next step overwrites it.
    {"image quality",
     [](Areas &a) {
         // Only a negative score, meaning no memory, stops the processing; a poor one is kept for
         // ExtractionQuality.
         a.score = FindDirA(a.second, a.directions);
         return a.score < 0 ? kNoMemory : 0;
     }},
    {"orientation and background", [](Areas &a) { return AnaFpImageAA(a.image, a.second, a.directions); }},
    {"ridge smoothing", [](Areas &a) { return SmoothRidgeA(a.image, a.directions); }},
    {"five-point smoothing",
     [](Areas &a) {
         // Replaces the contrast-enhanced image, which the orientation step above was the last to
         // need.
         SmoothingA1(a.image, a.second);
         return 0;
     }},
    {"ridge distance",
     [](Areas &a) {
         // FindRDMatA's second pass writes only rows 3..115 and columns 3..80, while its third
         // averages over the whole grid. Values left in the margin would leak into those means.
         std::fill(a.ridgeDistance.begin(), a.ridgeDistance.end(), 0);
         return FindRDMatA(a.second, a.directions, a.ridgeDistance);
     }},
    {"ridge enhancement", [](Areas &a) { return SmoothRidgeB(a.image, a.directions, a.ridgeDistance); }},
    {"binarisation", [](Areas &a) { return ThreshImgB(a.image, a.ridgeDistance); }},
    // Second round on the binary image, with its own orientation and the first
    // round's background flags.
    {"binary orientation", [](Areas &a) { return FindDirB(a.image, a.binaryDirections); }},
    {"binary ridge smoothing",
     [](Areas &a) {
         // The filter runs on the plain orientations of FindDirB; the first round's map is mixed
         // in only afterwards, in time for FindRDMatA, which tests the flags. The result is held
         // back so that the mixing is done in any case.
         const int result = SmoothRidgeA(a.image, a.binaryDirections);
         MixAnaDataA(kGridPoints, a.binaryDirections.data(), a.directions.data(), 0);
         return result;
     }},
    {"ridge distance 2",
     [](Areas &a) {
         // Here the map still holds the first round's distances, so clearing it is essential.
         std::fill(a.ridgeDistance.begin(), a.ridgeDistance.end(), 0);
         return FindRDMatA(a.image, a.binaryDirections, a.ridgeDistance);
     }},
    {"ridge enhancement 2", [](Areas &a) { return SmoothRidgeB(a.image, a.binaryDirections, a.ridgeDistance); }},
    {"binarisation 2", [](Areas &a) { return ThreshImgB(a.image, a.ridgeDistance); }},
    {"hole filling",
     [](Areas &a) {
         // The copy must be taken after filling and before thinning, which works in place on
         // `image`.
         PostProcForBinImage(a.image);
         std::copy(a.image.begin(), a.image.end(), a.second.begin());  // kept for the bridge check
         return 0;
     }},
    {"thinning", [](Areas &a) { return ThinProcA(a.image, kThinningPasses); }},
    // Minutiae use the first round's background flags (directions), not the
    // binary image's map.
    {"candidates",
     [](Areas &a) {
         LocateMinutiaeA(a.image, a.second, a.directions, a.candidates);
         return 0;
     }},
    {"gap joining",
     [](Areas &a) {
         // Works on the candidates just found, so it has to come before the selection that turns
         // them into minutiae.
         Join_Gap(a.image, a.candidates);
         return 0;
     }},
    {"final selection",
     [](Areas &a) {
         LocateMinutiaeB(a.image, a.directions, a.candidates, a.minutiae);
         return 0;
     }},
};

}  // namespace

// Gives the table, which is local to this file, external linkage so that single steps can be run
// from elsewhere.
extern const std::span<const ProcessingStep> kProcessingSteps(kSteps);

// Scores of placement faults stay below the rest: 50 gives 12, while 100 to 199 all give 25. Above
// that the quality rises by 1 per 4 points, 500 giving 404 / 4 = 101, and reaches 255 at 1116.
int ExtractionQuality(int score) {
    const int scaled = score <= 99 ? score : std::max(score - 96, 100);
    return std::min(255, scaled / 4);
}

// Runs the steps up to the first nonzero result and returns that. `record` is written only after
// the minutiae count has passed, so on any earlier return it is unchanged.
int ProcessLQImg(const std::uint8_t *pixels, std::uint8_t *record, ExtractionTrace *trace) {
    WorkBuffer<std::uint8_t> block(ProcessingAreas::kBlockSize);
    WorkBuffer<tagFCPointArr> candidates(1);
    WorkBuffer<tagFCMinutiae> minutiae(1);
    if (!block || !candidates || !minutiae) return kNoMemory;
    ProcessingAreas areas(pixels, block.data(), candidates[0], minutiae[0]);
    for (const ProcessingStep &step : kProcessingSteps)
        if (int result = step.run(areas)) return result;

    const int quality = ExtractionQuality(areas.score);
    tagFCMinutiae &list = areas.minutiae;
    list.quality = 0;
    // Filled before the count is tested, so a refused image can still be examined; after a failed
    // step the trace is not filled.
    if (trace) {
        trace->score = areas.score;
        trace->quality = quality;
        std::copy(areas.directions.begin(), areas.directions.end(), trace->directions);
        std::copy(areas.image.begin(), areas.image.end(), trace->thinned);
        trace->minutiae = list;
    }
    if (list.count < kMinMinutiae) return kExtractTooFewMinutiae;
    list.format = kMinutiaListFormat;
    // The list is written to the record first; the second call then works on that record in place
    // and adds the quality, so the two cannot be swapped.
    CompressFeatureB(&list, record);
    return CompressFeatureA(record, quality);
}

// The size must match exactly, because all areas and grids have fixed dimensions; nothing is
// scaled or cropped. `trace` may be null.
int MakeFeatImplTraced(const tagFpImage *image, std::uint8_t *compressedRecord, ExtractionTrace *trace) {
    if (!image || image->width != kImageWidth || image->height != kImageHeight || !image->pixels)
        return kExtractBadInput;
    if (!compressedRecord) return kExtractBadInput;
    return ProcessLQImg(image->pixels, compressedRecord, trace);
}

// The reference points are accepted but ignored.
int MakeFeatImplA(const tagFpImage *image, std::uint8_t *compressedRecord, ReferencePoints *) {
    return MakeFeatImplTraced(image, compressedRecord, nullptr);
}

}  // namespace ridgematch
