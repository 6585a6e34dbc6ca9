// The stages of one extraction, in pipeline order. Images are 256 x 360 bytes,
// maps one byte per grid point (image_geometry.h). Stages that take working
// memory return 0, or kNoMemory when it cannot be allocated; the pipeline then
// ends the extraction with that code. Every stage needs the constant tables in
// place (UseConstantTables).
#pragma once

#include <cstdint>
#include <span>

#include "extract/image_geometry.h"
#include "extract/minutia_list.h"

namespace ridgematch {

// --- Preprocessing and orientation ---------------------------------------------

// Mean over the (2n + 1) x (2n + 1) window clipped to the image (divisor: pixels
// inside), truncated, from the values before smoothing. SmoothingA is n = 1.
int Smoothing2n1x2n1(Image image, int n);
int SmoothingA(Image image);
// The same with a 255 x 255 window on 32-bit values 0..255; stores mean AND 255.
int Smoothing2n1x2n1Int(std::span<std::int32_t, kImageSize> values);

// Stretches each pixel between its 9 x 9 mean minus and plus the image-wide mean
// deviation (255 x 255 mean of |pixel - 9 x 9 mean|), then smooths 3 x 3.
int EnhanceContrast(Image image);

// Orientation field with 11 x 11 window sums and background flags; returns the
// image quality score (12, 20, 30, 40, 50 or 100 and above), or -1 when out of memory.
int FindDirA(ConstImage image, GridMap map);
// Orientation only, 9 x 9 window sums; every background flag clear.
int FindDirB(ConstImage image, GridMap map);

// Orientation from the contrast-enhanced image, background flags from its ridge
// activity, then the orientation re-measured on a binarised, ridge-smoothed copy
// of the smoothed image.
int AnaFpImageAA(ConstImage smoothed, ConstImage enhanced, GridMap map);

// Copies orientations and background flags between maps: with direction 0,
// a = flags of b with orientations of a; otherwise b = flags of b with orientations of a.
void MixAnaDataA(int count, std::uint8_t *a, std::uint8_t *b, int direction);

// --- Ridge distance, filtering and binarisation --------------------------------

// Smoothing along the ridges of each block with the line kernel of its orientation.
int SmoothRidgeA(Image image, ConstGridMap directions);
// Five-point smoothing (centre weight 4) into the destination; outermost rows and
// columns copied.
void SmoothingA1(ConstImage source, Image destination);
// Ridge distance map (zero-filled by the caller): 0 where unknown, else about
// 16 times (ridge period - 3).
int FindRDMatA(ConstImage image, ConstGridMap directions, GridMap ridgeDistance);
// Ridge enhancement around grey 127 with the kernel bank of the ridge distance.
int SmoothRidgeB(Image image, ConstGridMap directions, ConstGridMap ridgeDistance);
// Binarisation against the window mean, window size by ridge distance.
int ThreshImgB(Image image, ConstGridMap ridgeDistance);
// Every 4-connected white region of fewer than 30 pixels turns black.
void PostProcForBinImage(Image image);

// --- Thinning and minutiae ------------------------------------------------------

inline constexpr int kThinningPasses = 6;
int ThinProcA(Image image, int passLimit);

// Candidate endings and bifurcations of the thinned image inside the foreground.
void LocateMinutiaeA(Image thinned, Image binary, ConstGridMap directions, tagFCPointArr &candidates);
// Joins facing endings across short white gaps.
void Join_Gap(Image thinned, tagFCPointArr &candidates);
// Final directions, position, density, pair and margin rules, at most 100 minutiae.
void LocateMinutiaeB(Image thinned, ConstGridMap directions, tagFCPointArr &candidates, tagFCMinutiae &minutiae);

// Encoding into the 488-byte compressed minutiae record: the minutiae first, then
// the extraction quality. Both return 0, or 258 when the list is refused.
int CompressFeatureB(const tagFCMinutiae *minutiae, std::uint8_t *record);
int CompressFeatureA(std::uint8_t *record, int quality);

// --- Pipeline -------------------------------------------------------------------

// Extraction quality 0..255 from FindDirA's image quality score.
int ExtractionQuality(int score);
struct ExtractionTrace;
// The whole processing of one image into a compressed minutiae record; `trace`
// (may be null) receives the quality, direction map, thinned image and minutiae.
int ProcessLQImg(const std::uint8_t *pixels, std::uint8_t *record, ExtractionTrace *trace = nullptr);

}  // namespace ridgematch
