/*
 * Cuts creases into a master print as thin furrows across its ridges. CarveCreases decides from
 * the finger's own random stream whether there are any, then draws and carves them one by one. The
 * creases become part of the master, so its impressions share them.
 */
#include "creases.h"

#include <algorithm>
#include <cmath>

#include "det_math.h"
#include "random.h"
#include "ridge_growth.h"

namespace fpsynth {
namespace {

constexpr double kCreasedShare = 0.35;  // share of fingers with creases
constexpr int kMaxCreases = 3;

struct Crease {
    Point from, to;
    double halfWidth;
    double bow;  // sideways bend at the middle, pixels
};

Crease DrawCrease(Random &random, const MasterPrint &master) {
    const Point middle{random.Uniform(-0.8, 0.8) * master.shape.halfWidth,
                       random.Uniform(-0.6, 1.0) * master.shape.halfHeightAbove};
    // Mostly across the finger, as the joint creases run.
    const double angle = random.Normal(0.45, 1.2);
    const double half = 0.5 * random.Uniform(30.0, 170.0);
    const Point along{detmath::Cos(angle), detmath::Sin(angle)};
    // Braces evaluate from left to right, which fixes the order of the two draws. In another order
    // the same seed would give other creases.
    return {{middle.x - half * along.x, middle.y - half * along.y},
            {middle.x + half * along.x, middle.y + half * along.y},
            random.Uniform(0.8, 2.2),
            random.Normal(4.0, 10.0)};
}

void Carve(MasterPrint &master, const Crease &crease) {
    const double dx = crease.to.x - crease.from.x, dy = crease.to.y - crease.from.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    // The length is at least about 30 pixels as DrawCrease makes it, so the division holds.
    const double ux = dx / length, uy = dy / length;
    // Covers the furrow, its soft edge of 1.5 pixels and the bow to either side: half width 2 and
    // bow -10 give 14.
    const double reach = crease.halfWidth + 2.0 + std::fabs(crease.bow);
    const int x0 = static_cast<int>(std::floor(std::min(crease.from.x, crease.to.x) - reach)) - master.left;
    const int x1 = static_cast<int>(std::ceil(std::max(crease.from.x, crease.to.x) + reach)) - master.left;
    const int y0 = static_cast<int>(std::floor(std::min(crease.from.y, crease.to.y) - reach)) - master.top;
    const int y1 = static_cast<int>(std::ceil(std::max(crease.from.y, crease.to.y) + reach)) - master.top;
    for (int y = std::max(y0, 0); y <= std::min(y1, master.height - 1); ++y) {
        for (int x = std::max(x0, 0); x <= std::min(x1, master.width - 1); ++x) {
            const double px = x + master.left - crease.from.x, py = y + master.top - crease.from.y;
            const double t = px * ux + py * uy;
            if (t < 0.0 || t > length) continue;
            // A parabolic bow, and a furrow that narrows towards its ends.
            const double s = t / length;
            // Distance from the bowed centre line. 4s(1-s) is 0 at both ends, 0.75 a quarter of
            // the way along and 1 in the middle, where the bow is full.
            const double offset = px * -uy + py * ux - crease.bow * 4.0 * s * (1.0 - s);
            const double width = crease.halfWidth * std::sqrt(4.0 * s * (1.0 - s));
            const double depth = 1.0 - detmath::SmoothStep(width, width + 1.5, std::fabs(offset));
            std::int16_t &v = master.ridges[static_cast<std::size_t>(y) * master.width + x];
            // Blends towards -kRidgeUnit: depth 1 reaches it, 0.5 goes halfway and 0 changes
            // nothing. Crossing creases therefore never cut below it.
            v = static_cast<std::int16_t>(v + depth * (-kRidgeUnit - v));
        }
    }
}

}  // namespace

void CarveCreases(MasterPrint &master) {
    // Impression 0 stands for the finger as a whole.
    Random random(master.seed, master.finger, 0, Stream::Creases);
    if (random.Uniform() >= kCreasedShare) return;
    const int count = 1 + random.Below(kMaxCreases);
    // All creases draw from one generator in turn, so an extra draw in DrawCrease would shift
    // every later crease.
    for (int i = 0; i < count; ++i) Carve(master, DrawCrease(random, master));
}

}  // namespace fpsynth
