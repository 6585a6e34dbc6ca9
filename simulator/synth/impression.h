// One impression of a master print as the sensor sees it: the finger placed,
// turned and stretched (placement.h), pressed more or less firmly (contact.h),
// dry or moist skin, and the sensor's optics and noise.
#pragma once

#include <cstdint>

#include "imagefile/image_file.h"
#include "master_print.h"

namespace fpsynth {

// A 256 x 360 8-bit grey image, dark ridges on a light background. Impressions
// are numbered from 1; every number gives another impression of the same finger.
imagefile::GreyImage RenderImpression(const MasterPrint &master, std::uint32_t impression);

}  // namespace fpsynth
