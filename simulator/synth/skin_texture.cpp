#include "skin_texture.h"

#include <algorithm>
#include <cmath>

#include "det_math.h"
#include "random.h"
#include "ridge_growth.h"
#include "smooth_noise.h"

namespace fpsynth {
namespace {

// Ridge-value units are kRidgeUnit; a ridge crest stands at about +1.2 of them.
constexpr double kWidthVariation = 0.22;  // slow swelling and narrowing of ridges
constexpr double kWidthCell = 9.0;
constexpr double kEdgeRoughness = 0.28;  // uneven edges
constexpr double kEdgeCell = 3.0;
constexpr double kPoreSpacing = 6.0;  // pixels between candidate pore sites
constexpr double kPoreShare = 0.55;   // share of sites on a crest that hold a pore
constexpr double kPoreCrest = 0.7;    // ridge value above which a site counts as crest

void Roughen(MasterPrint &master, Random &random) {
    const SmoothNoise width(random, master.left, master.top, master.width, master.height, kWidthCell);
    const SmoothNoise edge(random, master.left, master.top, master.width, master.height, kEdgeCell);
    for (int y = 0; y < master.height; ++y) {
        for (int x = 0; x < master.width; ++x) {
            const double fx = x + master.left, fy = y + master.top;
            const double offset = kWidthVariation * width.At(fx, fy) + kEdgeRoughness * edge.At(fx, fy);
            std::int16_t &v = master.ridges[static_cast<std::size_t>(y) * master.width + x];
            if (v == 0) continue;  // no skin grown here
            v = static_cast<std::int16_t>(
                std::clamp(v + static_cast<int>(std::lround(offset * kRidgeUnit)), -2 * kRidgeUnit, 2 * kRidgeUnit));
        }
    }
}

// A pore: a round pit in the ridge crest, recorded in the pore map.
void CutPore(MasterPrint &master, double cx, double cy, double radius, double depth) {
    const int reach = static_cast<int>(std::ceil(2.0 * radius));
    const int ix = static_cast<int>(std::lround(cx)) - master.left, iy = static_cast<int>(std::lround(cy)) - master.top;
    for (int y = std::max(iy - reach, 0); y <= std::min(iy + reach, master.height - 1); ++y) {
        for (int x = std::max(ix - reach, 0); x <= std::min(ix + reach, master.width - 1); ++x) {
            const double dx = x + master.left - cx, dy = y + master.top - cy;
            const double pit = depth * detmath::Exp(-(dx * dx + dy * dy) / (radius * radius));
            std::uint8_t &v = master.pores[static_cast<std::size_t>(y) * master.width + x];
            v = std::max(v, static_cast<std::uint8_t>(std::lround(255.0 * pit)));
        }
    }
}

void CutPores(MasterPrint &master, Random &random) {
    const int columns = static_cast<int>(master.width / kPoreSpacing);
    const int rows = static_cast<int>(master.height / kPoreSpacing);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const double x = (i + random.Uniform()) * kPoreSpacing, y = (j + random.Uniform()) * kPoreSpacing;
            const double radius = random.Uniform(1.0, 1.8), depth = random.Uniform(0.6, 1.0);
            const bool chosen = random.Uniform() < kPoreShare;
            const std::size_t at = static_cast<std::size_t>(y) * master.width + static_cast<std::size_t>(x);
            if (chosen && master.ridges[at] > kPoreCrest * kRidgeUnit)
                CutPore(master, x + master.left, y + master.top, radius, depth);
        }
    }
}

}  // namespace

void AddSkinTexture(MasterPrint &master) {
    Random random(master.seed, master.finger, 0, Stream::SkinTexture);
    CutPores(master, random);
    Roughen(master, random);
}

}  // namespace fpsynth
