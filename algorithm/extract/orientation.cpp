// Orientation field and image quality score (FindDirA), orientation only (FindDirB).
#include <cstdlib>

#include "extract/orientation_field.h"
#include "extract/stages.h"

namespace ridgematch {
namespace {

// Discrete direction k = 0..7 has the step vector (2,0), (2,1), (2,2), (1,2),
// (0,2), (-1,2), (-2,2), (-2,1); its angle in 480ths and 120ths of a half turn,
// and the gap to direction k + 1.
constexpr int kDirAngle480[8] = {0, 71, 120, 169, 240, 311, 360, 409};
// The angles of kDirAngle480 divided by 4 and rounded (71 gives 18), used as they are when there
// is nothing to interpolate.
constexpr int kDirAngle120[8] = {0, 18, 30, 42, 60, 78, 90, 102};
// The last gap closes the half turn: 409 + 71 = 480.
constexpr int kDirGap480[8] = {71, 49, 49, 71, 71, 49, 49, 71};

// w * x / 32, halves rounded away from zero.
constexpr int Weighted(int w, int x) {
    // Integer division truncates toward zero, so the half is added away from zero on either side:
    // 48 * 1 gives 2 and 48 * -1 gives -2. OrientationFromSums relies on this symmetry when it
    // negates a measure to get the perpendicular direction.
    const int v = w * x;
    return v >= 0 ? (v + 16) / 32 : (v - 16) / 32;
}

// Thresholds of a strong point: at least 240 activity and 432 strength per point
// of a full 11 x 11 window.
constexpr int kMinActivitySum = 29039;
// Like the activity limit, one below 121 times the per-point value and tested with >. Neither is
// scaled for windows clipped at the grid edge: a corner window of 36 points needs about 807
// activity per point.
constexpr int kMinStrengthSum = 52271;
constexpr int kMinStrongPoints = 3998;

int Strength(const std::array<std::int32_t, 5> &s) {
    return std::abs(s[kMeasureA]) + std::abs(s[kMeasureB]) + std::abs(s[kMeasureC]) + std::abs(s[kMeasureD]);
}

// Where the reliable area lies: a print pushed to a side of the sensor scores low.
int PlacementScore(ConstGridMap map, int strongScore) {
    // Counts the points left unflagged, so the map must already have been through
    // SmoothBackgroundFlags.
    std::int64_t n = 0, sumX = 0, sumY = 0;
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i)
            if (!(map[j * kGridColumns + i] & kBackgroundFlag)) {
                ++n;
                sumX += i;
                sumY += j;
            }
    // With no reliable point every comparison below would be 0 < 0 and the strong score would be
    // returned.
    if (n == 0) return 12;
    // The mean is compared without dividing, so no fraction is lost; a mean of exactly 28 passes.
    // The first test that applies decides, so columns take precedence over rows.
    if (sumX < 28 * n) return 20;  // mean column more than 14 left of 42
    if (sumX > 56 * n) return 30;
    if (sumY < 39 * n) return 40;  // mean row more than 20 above 59
    if (sumY > 79 * n) return 50;
    return strongScore;
}

}  // namespace

// The variations are computed along whole pixel rows, where the loops vectorise,
// and taken at the window centres (every third column).
void OrientationMeasures::Compute(ConstImage image) {
    enum { k0, k90, k27, k117, k63, k153, k45, k135, kVariations };
    // The absolute differences in each variation have a total weight of 8, so the largest value is
    // 8 * 255 = 2040 and fits 16 bits. The two entries at either end of a row are never set.
    std::int16_t variation[kVariations][kImageWidth];
    for (int j = 0; j < kGridRows; ++j) {
        const std::uint8_t *centreRow = image.data() + (3 * j + 2) * kImageWidth;
        // The pairs reach two pixels from the centre in x and y, hence the margin of 2 here and
        // the centre rows at 3 * j + 2. Neighbouring windows overlap by two pixels.
        for (int x = 2; x < kImageWidth - 2; ++x) {
            const std::uint8_t *centre = centreRow + x;
            auto P = [centre](int dx, int dy) { return static_cast<int>(centre[dy * kImageWidth + dx]); };
            const int p0 = P(0, 0);
            // Variation along step u, on the centre line (double weight) and the two
            // lines offset by s and -s.
            auto S = [&](int ux, int uy, int sx, int sy) {
                return 2 * (std::abs(p0 - P(-ux, -uy)) + std::abs(p0 - P(ux, uy))) +
                       std::abs(P(sx, sy) - P(sx - ux, sy - uy)) + std::abs(P(sx, sy) - P(sx + ux, sy + uy)) +
                       std::abs(P(-sx, -sy) - P(-sx - ux, -sy - uy)) + std::abs(P(-sx, -sy) - P(-sx + ux, -sy + uy));
            };
            variation[k0][x] = static_cast<std::int16_t>(S(2, 0, 0, -1));
            variation[k90][x] = static_cast<std::int16_t>(S(0, 2, -1, 0));
            variation[k27][x] = static_cast<std::int16_t>(S(2, 1, 0, -1));
            variation[k117][x] = static_cast<std::int16_t>(S(1, -2, -1, 0));
            variation[k63][x] = static_cast<std::int16_t>(S(1, 2, -1, 0));
            variation[k153][x] = static_cast<std::int16_t>(S(2, -1, 0, -1));
            // The diagonals use only the pairs inside the window.
            variation[k45][x] = static_cast<std::int16_t>(2 * (std::abs(p0 - P(-2, -2)) + std::abs(p0 - P(2, 2))) +
                                                          std::abs(P(0, 1) - P(-2, -1)) + std::abs(P(0, -1) - P(2, 1)) +
                                                          std::abs(P(1, 0) - P(-1, -2)) + std::abs(P(-1, 0) - P(1, 2)));
            // Shifting the full diagonal step by one pixel would leave the window, so each side
            // line gives two one-ended pairs. The total weight is still 8, which keeps the
            // diagonals comparable with the other directions.
            variation[k135][x] = static_cast<std::int16_t>(
                2 * (std::abs(p0 - P(2, -2)) + std::abs(p0 - P(-2, 2))) + std::abs(P(-1, 0) - P(1, -2)) +
                std::abs(P(1, 0) - P(-1, 2)) + std::abs(P(0, 1) - P(2, -1)) + std::abs(P(0, -1) - P(-2, 1)));
        }
        for (int i = 0; i < kGridColumns; ++i) {
            const int x = 3 * i + 2;
            auto V = [&](int k) { return static_cast<int>(variation[k][x]); };
            const int index = j * kGridColumns + i;
            // Each difference pairs two perpendicular directions and is positive when the grey
            // value changes less along the named direction than across it. The weights even out
            // the step lengths: 48 * 2, 43 * 2.24 and 34 * 2.83 are all about 96.
            At(kMeasureA)[index] = Weighted(48, V(k90) - V(k0));
            At(kMeasureB)[index] = Weighted(43, V(k117) - V(k27));
            At(kMeasureC)[index] = Weighted(34, V(k135) - V(k45));
            At(kMeasureD)[index] = Weighted(43, V(k153) - V(k63));
            // Without activity the block holds four channels only, and this write would run past
            // its end.
            if (withActivity_) At(kMeasureE)[index] = (V(k27) + V(k117) + V(k63) + V(k153) + 2) / 4;
        }
    }
}

int OrientationFromSums(std::int32_t sa, std::int32_t sb, std::int32_t sc, std::int32_t sd) {
    // Turning a direction by a quarter turn swaps "along" and "across", so directions 4..7 are the
    // negated measures 0..3.
    const std::int32_t v[8] = {sa, sb, sc, sd, -sa, -sb, -sc, -sd};
    auto V = [&v](int k) { return v[k & 7]; };
    int k = 0;
    // The best pair of adjacent directions encloses the orientation. Strict comparison keeps the
    // lowest k on a tie, so all-zero sums end at orientation 0.
    std::int32_t best = V(0) + V(1);
    for (int c = 1; c < 8; ++c)
        if (V(c) + V(c + 1) > best) {
            best = V(c) + V(c + 1);
            k = c;
        }
    // As the pair k, k + 1 has the largest sum, V(k + 1) >= V(k - 1) and V(k) >= V(k + 2). So q is
    // not negative and the fraction below stays within 0..1.
    const std::int32_t q = V(k) + V(k + 1) - V(k - 1) - V(k + 2);
    int o = kDirAngle120[k];
    if (q != 0) {
        // Moves from direction k toward k + 1 by (V(k + 1) - V(k - 1)) / q of the gap. Sums 100,
        // 60, 0, -20 give k = 0 and q = 160 - 20 - 0 = 140; (40 * 71 + 70) / 140 = 20, and (20 +
        // 2) / 4 = orientation 5.
        const std::int32_t o480 = kDirAngle480[k] + ((V(k + 1) - V(k - 1)) * kDirGap480[k] + q / 2) / q;
        o = (o480 + 2) / 4;
    }
    // Near the end of the half turn, o480 of 478 or more rounds to 120, which is the same
    // orientation as 0.
    return o >= 0 && o < kOrientations ? o : 0;
}

int SmoothBackgroundFlags(GridMap map) {
    WorkBuffer<std::uint8_t> reliable(kGridPoints);
    if (!reliable) return kNoMemory;
    // The flags are copied first because the visitor rewrites the map while later windows still
    // need the old ones.
    for (int i = 0; i < kGridPoints; ++i) reliable[i] = (map[i] & kBackgroundFlag) ? 0 : 1;
    const std::array<const std::uint8_t *, 1> channels{reliable.data()};
    // 61 is the majority of a full window of 121 points and is not lowered at the edges: a corner
    // window has 36 points, so the corners always become background. The orientation bits survive
    // either way.
    return ForEachGridWindow(channels, 5, [&](int index, const std::array<std::int32_t, 1> &count, int) {
        map[index] = count[0] < 61 ? (map[index] | kBackgroundFlag) : (map[index] & kOrientationMask);
    });
}

int FindDirA(ConstImage image, GridMap map) {
    OrientationMeasures measures(true);
    if (!measures) return -1;
    measures.Compute(image);
    std::int64_t strengthSum = 0;
    std::int64_t strongCount = 0;
    const std::array<const std::int32_t *, 5> channels{measures[kMeasureA], measures[kMeasureB], measures[kMeasureC],
                                                       measures[kMeasureD], measures[kMeasureE]};
    // The orientation is stored for weak points too, since smoothing may clear their flag later.
    const int result = ForEachGridWindow(channels, 5, [&](int index, const std::array<std::int32_t, 5> &s, int) {
        const int o = OrientationFromSums(s[kMeasureA], s[kMeasureB], s[kMeasureC], s[kMeasureD]);
        const int strength = Strength(s);
        const bool strong = s[kMeasureE] > kMinActivitySum && strength > kMinStrengthSum;
        map[index] = static_cast<std::uint8_t>(strong ? o : (o | kBackgroundFlag));
        if (strong) {
            strengthSum += strength / 256;
            ++strongCount;
        }
    });
    // Smoothing changes only the map; the strength sum and the strong count keep their values from
    // before it.
    if (result != 0 || SmoothBackgroundFlags(map) != 0) return -1;

    if (strongCount == 0) return 100;
    // A strong point adds at least 52272 / 256 = 204, so this mean cannot be mistaken for a
    // placement score of 12 to 50.
    const int strongScore =
        static_cast<int>(std::max<std::int64_t>(100, (strengthSum + strongCount / 2) / strongCount));
    if (strongCount < kMinStrongPoints) return 12;
    return PlacementScore(map, strongScore);
}

// Leaves out the activity channel and sets no background flags; the radius of 4 gives a 9 x 9
// window.
int FindDirB(ConstImage image, GridMap map) {
    OrientationMeasures measures(false);
    if (!measures) return kNoMemory;
    measures.Compute(image);
    const std::array<const std::int32_t *, 4> channels{measures[kMeasureA], measures[kMeasureB], measures[kMeasureC],
                                                       measures[kMeasureD]};
    return ForEachGridWindow(channels, 4, [&](int index, const std::array<std::int32_t, 4> &s, int) {
        map[index] = static_cast<std::uint8_t>(OrientationFromSums(s[0], s[1], s[2], s[3]));
    });
}

}  // namespace ridgematch
