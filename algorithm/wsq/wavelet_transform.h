// The two-dimensional WSQ decomposition: every split region is filtered along its
// rows and then its columns, parents before children; reconstruction runs backwards.
#pragma once

#include <cstddef>
#include <vector>

#include "wsq/filter_bank.h"
#include "wsq/subband_layout.h"

namespace ridgematch::wsq {

// Samples of an image or of its subbands, row by row.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> samples;

    Plane() = default;
    Plane(int w, int h) : width(w), height(h), samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
    float *row(int y) { return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const float *row(int y) const {
        return samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

void Decompose(Plane &plane, const SubbandLayout &layout, const FilterBank &bank);
void Reconstruct(Plane &plane, const SubbandLayout &layout, const FilterBank &bank);

}  // namespace ridgematch::wsq
