// Ridge distance: the ridge period measured on a grey profile across the ridges at
// every foreground grid point (pass 1), the most common value of each 7 x 7
// neighbourhood refined between its neighbouring values (pass 2), and the mean of
// those over 7 x 7 (pass 3).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "extract/ridge_distance.h"

#include "extract/extraction_tables.h"
#include "extract/stages.h"
#include "math/constexpr_math.h"
#include "record/memory.h"
#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

using Tables = RidgeDistanceTables;

// 128 times the pixel distance between samples for orientations 0..30;
// W[60 - o] = W[o] and W[o + 60] = W[o].
constexpr std::int32_t kBaseSampleScale[31] = {128, 128, 128, 128, 128, 130, 130, 130, 132, 132, 132,
                                               135, 135, 135, 139, 139, 139, 143, 143, 148, 148, 148,
                                               154, 154, 160, 160, 167, 167, 174, 174, 181};

// Offsets along the ridge normal (sin t, -cos t), t = 1.5 degrees * o, one unit
// step along its dominant axis per sample.
constexpr Tables::Offset SampleOffset(int o, int k) {
    const double nx = cmath::SinOfTurn(o, 240);
    const double ny = -cmath::CosOfTurn(o, 240);
    const double m = cmath::Abs(nx) > cmath::Abs(ny) ? cmath::Abs(nx) : cmath::Abs(ny);
    return {static_cast<std::int8_t>(cmath::Floor(k * nx / m + 0.5)),
            static_cast<std::int8_t>(cmath::Floor(k * ny / m + 0.5))};
}

constexpr Tables MakeRidgeDistanceTables() {
    Tables tables{};
    for (int o = 0; o < kOrientations; ++o)
        for (int k = 1; k <= Tables::kSamples; ++k) tables.offsets[o][k - 1] = SampleOffset(o, k);
    for (int o = 0; o <= 30; ++o) {
        tables.sampleScale[o] = tables.sampleScale[60 - o] = kBaseSampleScale[o];
    }
    for (int o = 61; o < kOrientations; ++o) tables.sampleScale[o] = tables.sampleScale[o - 60];
    for (int s = 1; s < 64; ++s)
        for (int d = 0; d < 32; ++d)
            tables.subStep[s][d] = static_cast<std::uint8_t>(std::min(2, (8 * d + s) / (2 * s)));
    return tables;
}

// Pass 1 covers grid columns 4..79 and rows 4..114, so that all 12 samples on
// either side stay inside the image.
constexpr int kProfileFirstColumn = 4, kProfileLastColumn = 79;
constexpr int kProfileFirstRow = 4, kProfileLastRow = 114;
constexpr int kProfileLength = kRidgeProfileLength;
constexpr int kDerivatives = kProfileLength - 4;
static_assert(kProfileLength == 2 * Tables::kSamples + 1);

// The 25 samples of the grey profile across the ridges through grid point (i, j).
void SampleProfile(const std::uint8_t *image, int i, int j, int o, const Tables &tables, int (&s)[kProfileLength]) {
    const std::uint8_t *centre = image + (3 * j + 2) * kImageWidth + 3 * i + 2;
    s[Tables::kSamples] = centre[0];
    for (int k = 1; k <= Tables::kSamples; ++k) {
        const Tables::Offset q = tables.offsets[o][k - 1];
        const int offset = q.dy * kImageWidth + q.dx;
        s[Tables::kSamples + k] = centre[offset];
        s[Tables::kSamples - k] = centre[-offset];
    }
}

// Sums over the 7 x 7 neighbourhoods of a grid row, clipped to the grid: per
// column the sums over the row's 7 grid rows (kept up to date from row to row),
// then a running sum along the row. Accumulator is an array of counters that
// supports +=, -= and zeroing; add(acc, value) adds one grid value.
template <typename Accumulator>
class Neighbourhoods {
public:
    static constexpr int kRadius = 3;
    template <typename Add>
    void EnterRow(const std::uint8_t *values, int j, Add add) {
        if (j == 0) {
            columns_.fill({});
            for (int y = 0; y <= kRadius; ++y) AddRow(values, y, add, 1);
            return;
        }
        if (j + kRadius < kGridRows) AddRow(values, j + kRadius, add, 1);
        if (j - kRadius - 1 >= 0) AddRow(values, j - kRadius - 1, add, -1);
    }
    // visit(i, window) for i = first..last of the current row.
    template <typename Visit>
    void Slide(int first, int last, Visit visit) const {
        Accumulator window{};
        for (int x = std::max(0, first - kRadius); x <= std::min(kGridColumns - 1, first + kRadius); ++x)
            Add(window, columns_[x], 1);
        for (int i = first; i <= last; ++i) {
            if (i > first) {
                if (i - kRadius - 1 >= 0) Add(window, columns_[i - kRadius - 1], -1);
                if (i + kRadius < kGridColumns) Add(window, columns_[i + kRadius], 1);
            }
            visit(i, window);
        }
    }

private:
    template <typename Add>
    void AddRow(const std::uint8_t *values, int y, Add add, int sign) {
        for (int x = 0; x < kGridColumns; ++x) add(columns_[x], values[y * kGridColumns + x], sign);
    }
    static void Add(Accumulator &to, const Accumulator &from, int sign) {
        for (std::size_t k = 0; k < to.size(); ++k) to[k] += sign * from[k];
    }
    std::array<Accumulator, kGridColumns> columns_{};
};

// Pass 2: most common pass-1 value of the 7 x 7 neighbourhood (the larger on a
// tie), moved by up to half a step toward the heavier neighbouring value; 4..36.
int ModeValue(const std::array<int, 9> &h, const Tables &tables) {
    int m = 0;
    for (int b = 1; b < 9; ++b)
        if (h[b] >= h[m]) m = b;
    auto T = [&tables](int s, int d) { return static_cast<int>(tables.subStep[s][d]); };
    int v;
    if (m == 0) {
        v = T(h[0] + h[1], h[1]);
    } else if (m == 8) {
        v = 32 - T(h[8] + h[7], h[7]);
    } else {
        const int s = h[m - 1] + h[m] + h[m + 1];
        const int e = h[m + 1] - h[m - 1];
        v = e >= 0 ? 4 * m + T(s, e) : 4 * m - T(s, -e);
    }
    return v + 4;
}

}  // namespace

int RidgePeriodOfProfile(const int (&s)[kRidgeProfileLength], int orientation) {
    const Tables &tables = *ConstantTables().ridgeDistance;
    int d[kDerivatives];
    for (int n = 0; n < kDerivatives; ++n) d[n] = 5 * (s[n + 3] - s[n + 1]) + 3 * (s[n + 4] - s[n]);

    // Extremum at n: the derivative turns from negative to positive (a minimum) or
    // the other way round (a maximum), over a zero at most. They are found without
    // branches and then visited in order, since they fall at no predictable place.
    std::uint32_t minima = 0, maxima = 0;
    for (int n = 0; n + 2 < kDerivatives; ++n) {
        const bool up = d[n + 1] > 0 || (d[n + 1] == 0 && d[n + 2] > 0);
        const bool down = d[n + 1] < 0 || (d[n + 1] == 0 && d[n + 2] < 0);
        minima |= static_cast<std::uint32_t>(d[n] < 0 && up) << n;
        maxima |= static_cast<std::uint32_t>(d[n] > 0 && down) << n;
    }
    // A minimum counts only after a maximum and the other way round (or first).
    int state = 0, count = 0, first = 0, last = 0;
    auto record = [&](int n, int newState) {
        (count == 0 ? first : last) = n;
        ++count;
        state = newState;
    };
    for (std::uint32_t events = minima | maxima; events != 0; events &= events - 1) {
        const int n = std::countr_zero(events);
        const int kind = (minima >> n) & 1 ? -1 : 1;
        if (kind != state) record(n, kind);
    }
    // The last position counts only when it turns directly after a recorded extremum.
    const int n = kDerivatives - 2;
    if ((state == 1 && d[n] < 0 && d[n + 1] > 0) || (state == -1 && d[n] > 0 && d[n + 1] < 0)) record(n, -state);
    if (count <= 2) return 0;

    const int h = (count - 1) * 128;
    const int r = std::clamp((2 * (last - first) * tables.sampleScale[orientation] + h / 2) / h, 4, 12);
    return r - 3;
}

extern constexpr RidgeDistanceTables kRidgeDistanceTables = MakeRidgeDistanceTables();

int FindRDMatA(ConstImage image, ConstGridMap directions, GridMap ridgeDistance) {
    const Tables &tables = *ConstantTables().ridgeDistance;
    WorkBuffer<std::uint8_t> earlier(kGridPoints);
    if (!earlier) return kNoMemory;
    auto isBackground = [&](int index) { return (directions[index] & kBackgroundFlag) != 0; };

    for (int j = kProfileFirstRow; j <= kProfileLastRow; ++j)
        for (int i = kProfileFirstColumn; i <= kProfileLastColumn; ++i) {
            const int index = j * kGridColumns + i;
            if (isBackground(index)) continue;
            int profile[kProfileLength];
            SampleProfile(image.data(), i, j, directions[index], tables, profile);
            earlier[index] = static_cast<std::uint8_t>(RidgePeriodOfProfile(profile, directions[index]));
        }

    // Pass 2 reads only pass-1 values: a histogram of the values 1..9.
    using Histogram = std::array<int, 9>;
    Neighbourhoods<Histogram> histograms;
    for (int j = 0; j <= kProfileLastRow + 1; ++j) {
        histograms.EnterRow(earlier.data(), j, [](Histogram &h, int v, int sign) {
            if (v) h[v - 1] += sign;
        });
        if (j < kProfileFirstRow - 1) continue;
        histograms.Slide(kProfileFirstColumn - 1, kProfileLastColumn + 1, [&](int i, const Histogram &h) {
            const int index = j * kGridColumns + i;
            ridgeDistance[index] = isBackground(index) ? 0 : static_cast<std::uint8_t>(ModeValue(h, tables));
        });
    }

    // Pass 3 reads only pass-2 values: four times the mean of the nonzero ones.
    using SumAndCount = std::array<int, 2>;
    std::memcpy(earlier.data(), ridgeDistance.data(), kGridPoints);
    Neighbourhoods<SumAndCount> means;
    for (int j = 0; j < kGridRows; ++j) {
        means.EnterRow(earlier.data(), j, [](SumAndCount &m, int v, int sign) {
            if (v) m[0] += sign * v, m[1] += sign;
        });
        means.Slide(0, kGridColumns - 1, [&](int i, const SumAndCount &m) {
            const int index = j * kGridColumns + i;
            const int sum = m[0], n = m[1];
            if (!isBackground(index))
                ridgeDistance[index] = static_cast<std::uint8_t>(n == 0 ? 0 : (4 * sum + n / 2) / n);
        });
    }
    return 0;
}

}  // namespace ridgematch
