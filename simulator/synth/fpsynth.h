// Synthetic fingerprints. A virtual finger is named by a seed and a finger number;
// its impressions by a further number. The same three numbers give the same image,
// bit for bit, on every machine.
#pragma once

#include <cstdint>

#include "imagefile/image_file.h"
#include "synth/finger_pattern.h"
#include "synth/impression.h"
#include "synth/master_print.h"

namespace fpsynth {

// Grows the finger's master print and takes the impression. Making many
// impressions of one finger is quicker with MakeMaster and RenderImpression(master, ...).
imagefile::GreyImage RenderImpression(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression);

}  // namespace fpsynth
