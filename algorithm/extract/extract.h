// Entry of the extraction core: image descriptor in, compressed minutiae record out.
#pragma once

#include <cstdint>

#include "extract/image_geometry.h"
#include "extract/minutia_list.h"
#include "record/feature_record.h"
#include "record/image_descriptor.h"
#include "tables/constant_tables.h"

namespace ridgematch {

// Result codes of the extraction core.
inline constexpr int kExtractOk = 0;
inline constexpr int kExtractNoMemory = 257;
inline constexpr int kExtractBadInput = 258;
inline constexpr int kExtractTooFewMinutiae = 259;

// Writes the compressed minutiae record (488 bytes, zeroed by the caller).
// `points` is not read.
int MakeFeatImplA(const tagFpImage *image, std::uint8_t *compressedRecord, ReferencePoints *points);

// What one extraction saw, for tools that show it to a person.
struct ExtractionTrace {
    int score = 0;                         // image quality score of the orientation analysis
    int quality = 0;                       // extraction quality 0..255
    std::uint8_t directions[kGridPoints];  // orientation and background flags used for minutiae
    std::uint8_t thinned[kImageSize];      // the thinned ridges after minutiae detection
    tagFCMinutiae minutiae;                // the selected minutiae (kinds included)
};

// MakeFeatImplA that also fills `trace` (when not null) as far as the extraction got.
int MakeFeatImplTraced(const tagFpImage *image, std::uint8_t *compressedRecord, ExtractionTrace *trace);

}  // namespace ridgematch
