/*
 * Builds a finger's master print on a fixed grid and reads it back between grid points. The
 * outline at normal pressure is drawn first and widened to the reach, which bounds where ridges
 * grow. Orientation and period then choose a filter kernel for each cell in that area, and growth
 * from scattered seeds fills the ridge field. Skin texture and creases are applied to the grown
 * field last, so MakeMaster's order of steps matters.
 */
#include "master_print.h"

#include <algorithm>
#include <cmath>

#include "creases.h"
#include "det_math.h"
#include "frequency_map.h"
#include "gabor_bank.h"
#include "orientation_field.h"
#include "random.h"
#include "ridge_growth.h"
#include "skin_texture.h"

namespace fpsynth {
namespace {

// Wide enough for a large fingertip pressed hard; the contact area of an
// impression is kept inside it.
constexpr int kFieldLeft = -155;
// With the sizes below, the grid runs from -155 to 154 in x and from -225 to 244 in y, with more
// room below the centre than above.
constexpr int kFieldTop = -225;
constexpr int kFieldWidth = 310;
constexpr int kFieldHeight = 470;

constexpr int kGrowthPasses = 24;
constexpr int kGrowthSeeds = 70;
// Ridges grow a little beyond the reach, so that they are fully formed at its
// rim, and stay this far inside the field, whose border the filters see as blank.
constexpr double kGrowthMargin = 8.0;
constexpr double kFieldMargin = GaborBank::kRadius + kGrowthMargin;

// |t|^e for e >= 1.
double Power(double t, double e) {
    // Log needs a positive argument, so values next to zero are cut off; with e >= 1 the true
    // power is below 1e-12 there anyway.
    t = std::fabs(t);
    return t < 1e-12 ? 0.0 : detmath::Exp(e * detmath::Log(t));
}

FingerShape DrawShape(std::uint64_t seed, std::uint32_t finger) {
    Random random(seed, finger, 0, Stream::FingerShape);
    FingerShape shape;
    shape.halfWidth = random.Uniform(100.0, 128.0);
    // The cap matters for wide fingers: 128 * 1.5 = 192 becomes 185. The lower half is derived
    // from the capped value.
    shape.halfHeightAbove = std::fmin(shape.halfWidth * random.Uniform(1.3, 1.5), 185.0);
    shape.halfHeightBelow = shape.halfHeightAbove * random.Uniform(1.1, 1.4);
    shape.exponent = random.Uniform(2.0, 2.6);
    return shape;
}

// Most fingers give good impressions most of the time; a few are hard.
FingerHabits DrawHabits(std::uint64_t seed, std::uint32_t finger) {
    Random random(seed, finger, 0, Stream::Habits);
    // A product of two uniform draws averages a quarter and crowds towards zero, so high values
    // are rare. The careless draw feeds two habits, so a carelessly placed finger is also
    // stretched more.
    const double worn = random.Uniform() * random.Uniform(), careless = random.Uniform() * random.Uniform();
    return {0.15 + 0.55 * worn, 0.06 + 0.2 * careless, 0.9 + 0.8 * careless};
}

// The widest contact area, kept inside the field.
FingerShape Reach(const FingerShape &shape) {
    FingerShape reach = shape.Scaled(kMaxContactSpread);
    // The margin is 7 + 8 = 15 pixels, so the half width ends at 139 at most: a finger of 128
    // would spread to 150.4 and is cut. The limits are 210 above the centre and 229 below.
    reach.halfWidth = std::fmin(reach.halfWidth, std::fmin(-kFieldLeft, kFieldLeft + kFieldWidth - 1) - kFieldMargin);
    reach.halfHeightAbove = std::fmin(reach.halfHeightAbove, -kFieldTop - kFieldMargin);
    reach.halfHeightBelow = std::fmin(reach.halfHeightBelow, kFieldTop + kFieldHeight - 1 - kFieldMargin);
    return reach;
}

// Per row, the columns of the reach widened by the growth margin.
std::vector<RowSpan> GrowthSpans(const FingerShape &reach) {
    std::vector<RowSpan> spans(kFieldHeight);
    const double a = reach.halfWidth + kGrowthMargin, e = reach.exponent;
    for (int row = 0; row < kFieldHeight; ++row) {
        const double y = row + kFieldTop;
        const double b = (y < 0.0 ? reach.halfHeightAbove : reach.halfHeightBelow) + kGrowthMargin;
        // Solves the super-ellipse for x: half = a * (1 - |y/b|^e)^(1/e). With e = 2 and y/b = 0.6
        // that is 0.8 * a. Rows beyond the outline keep their default span, and skipping them also
        // keeps Log away from zero and negative values.
        const double rest = 1.0 - Power(y / b, e);
        if (rest <= 0.0) continue;
        const double half = a * detmath::Exp(detmath::Log(rest) / e);
        // The end is exclusive. A half width of 100.3 gives columns 54 up to 257, that is x from
        // -101 to 101.
        spans[row] = {std::max(0, static_cast<int>(std::floor(-half)) - kFieldLeft),
                      std::min(kFieldWidth, static_cast<int>(std::ceil(half)) - kFieldLeft + 1)};
    }
    return spans;
}

GrowthPlan PlanGrowth(std::uint64_t seed, std::uint32_t finger, const FingerPattern &pattern,
                      const FingerShape &reach) {
    const OrientationField orientation(pattern, seed, finger);
    const FrequencyMap frequency(seed, finger);
    GrowthPlan plan;
    plan.width = kFieldWidth;
    plan.height = kFieldHeight;
    plan.passes = kGrowthPasses;
    plan.spans = GrowthSpans(reach);
    // Cells outside the spans keep index 0, which is also a real kernel, so the spans and not the
    // index tell where ridges grow.
    plan.kernels.resize(static_cast<std::size_t>(plan.width) * plan.height);
    for (int y = 0; y < plan.height; ++y) {
        for (int x = plan.spans[y].begin; x < plan.spans[y].end; ++x) {
            const double fx = x + kFieldLeft, fy = y + kFieldTop;
            plan.kernels[static_cast<std::size_t>(y) * plan.width + x] =
                GaborBank::KernelIndex(orientation.At(fx, fy), frequency.PeriodAt(fx, fy));
        }
    }
    // Seeds fall anywhere on the skin.
    Random random(seed, finger, 0, Stream::GrowthSeeds);
    while (plan.seeds.size() < kGrowthSeeds) {
        // Rejection sampling: position and sign are drawn before the test, and misses are thrown
        // away, which spreads the seeds evenly over the area whatever its outline. Two seeds may
        // share a cell.
        const int x = random.Below(plan.width), y = random.Below(plan.height);
        const auto value = static_cast<std::int16_t>(random.Uniform() < 0.5 ? -kRidgeUnit : kRidgeUnit);
        if (x >= plan.spans[y].begin && x < plan.spans[y].end) plan.seeds.push_back({x, y, value});
    }
    return plan;
}

// Bilinear interpolation in a field of the master's grid; `outside` beyond it.
template <class Value>
float Sample(const std::vector<Value> &field, const MasterPrint &m, float x, float y, float outside) {
    const float gx = x - static_cast<float>(m.left), gy = y - static_cast<float>(m.top);
    // Written as a negation so that NaN also counts as outside; converting it to int would be
    // undefined. The upper limits leave room for the right and lower neighbours: at width 310, ix
    // is at most 308.
    if (!(gx >= 0.0f && gy >= 0.0f && gx < static_cast<float>(m.width - 1) && gy < static_cast<float>(m.height - 1)))
        return outside;
    const int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
    const float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
    const Value *p = field.data() + static_cast<std::size_t>(iy) * m.width + ix;
    const float top = p[0] + (static_cast<float>(p[1]) - p[0]) * fx;
    const float bottom = p[m.width] + (static_cast<float>(p[m.width + 1]) - p[m.width]) * fx;
    return top + (bottom - top) * fy;
}

}  // namespace

double FingerShape::Radius(double x, double y) const {
    // Each half of the outline uses its own height. The root makes the result grow in proportion
    // to the distance from the centre, so a point halfway to the outline gives 0.5 in any
    // direction.
    const double sum =
        Power(x / halfWidth, exponent) + Power(y / (y < 0.0 ? halfHeightAbove : halfHeightBelow), exponent);
    return sum < 1e-12 ? 0.0 : detmath::Exp(detmath::Log(sum) / exponent);
}

FingerShape FingerShape::Scaled(double factor) const {
    // The exponent is left alone, so the outline keeps its form and only its size changes.
    return {halfWidth * factor, halfHeightAbove * factor, halfHeightBelow * factor, exponent};
}

float MasterPrint::RidgeAt(float x, float y) const {
    return Sample(ridges, *this, x, y, -kRidgeUnit) * (1.0f / kRidgeUnit);
}

float MasterPrint::PoreAt(float x, float y) const { return Sample(pores, *this, x, y, 0.0f) * (1.0f / 255.0f); }

MasterPrint MakeMaster(std::uint64_t seed, std::uint32_t finger) {
    MasterPrint master;
    master.seed = seed;
    master.finger = finger;
    master.pattern = ChoosePattern(seed, finger);
    master.shape = DrawShape(seed, finger);
    master.reach = Reach(master.shape);
    master.habits = DrawHabits(seed, finger);
    master.left = kFieldLeft;
    master.top = kFieldTop;
    master.width = kFieldWidth;
    master.height = kFieldHeight;
    // Replaces the whole ridge field, so it must come before the two steps below that work on the
    // master.
    master.ridges = GrowRidges(PlanGrowth(seed, finger, master.pattern, master.reach));
    // Sized like the ridges because both fields are read with the same grid indices; zero means no
    // pore.
    master.pores.assign(master.ridges.size(), 0);
    AddSkinTexture(master);
    CarveCreases(master);
    return master;
}

}  // namespace fpsynth
