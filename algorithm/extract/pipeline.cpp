// Placeholder until the extraction pipeline lands: finds no minutiae.
#include "extract/extract.h"

namespace ridgematch {

int MakeFeatImplA(const tagFpImage *image, std::uint8_t *, ReferencePoints *) {
    if (!image || !image->pixels || image->width != 256 || image->height != 360) return kExtractBadInput;
    return kExtractTooFewMinutiae;
}

}  // namespace ridgematch
