#include <bit>
#include <cmath>
#include <cstdlib>

#include "match/geomap/map_work.h"

namespace ridgematch::geomap {
namespace {

constexpr int kSectors = kNeighbourSectors;
constexpr int kSeenAngleGap = 15;
constexpr int kMaxAngleGap = 14;
constexpr int kMaxLengthGap = 16;

// A neighbour table as three vectors of 8 lanes (one per sector), turned by
// `shift` sectors, so that the 24 sector pairs of two tables are tested 8 at a
// time. GCC's vector extension compiles to SSE2 on x86-64 and NEON on AArch64.
using Lanes16 = std::int16_t __attribute__((vector_size(16)));

struct Lanes {
    Lanes16 rel, neighbourRel, length;
};

Lanes LanesOf(const Neighbour (&table)[kSectors], int shift) {
    Lanes lanes;
    for (int s = 0; s < kSectors; ++s) {
        const Neighbour &n = table[(s + shift) & (kSectors - 1)];
        lanes.rel[s] = static_cast<std::int16_t>(n.rel);
        lanes.neighbourRel[s] = static_cast<std::int16_t>(n.neighbourRel);
        lanes.length[s] = static_cast<std::int16_t>(n.length);
    }
    return lanes;
}

// The query side turned by -1, 0 and +1 sectors.
struct ShiftedLanes {
    Lanes by[3];
};

// |signed difference| of two angles, lane by lane.
Lanes16 AbsAngleDiff(Lanes16 a, Lanes16 b) {
    const Lanes16 d = (a - b) & 255;
    const Lanes16 other = 256 - d;
    return d < other ? d : other;
}

// Lanes that are all ones (true) to bits 0..7.
std::uint32_t Bits(Lanes16 mask) {
    const Lanes16 weights = {1, 2, 4, 8, 16, 32, 64, 128};
    const Lanes16 m = mask & weights;
    std::uint32_t bits = 0;
    for (int s = 0; s < kSectors; ++s) bits |= static_cast<std::uint16_t>(m[s]);
    return bits;
}

// Template sector s against query sector s + shift, for all s at once: bit s of
// `seen` when the directions toward the two neighbours agree within 15, bit s of
// `scored` and lane s of `score` when the whole neighbour pair agrees.
void CompareShifted(const Lanes &t, const Lanes &q, std::uint32_t *seen, std::uint32_t *scored, Lanes16 *score) {
    const Lanes16 d1 = AbsAngleDiff(q.rel, t.rel);
    const Lanes16 d2 = AbsAngleDiff(q.neighbourRel, t.neighbourRel);
    const Lanes16 difference = q.length - t.length;
    const Lanes16 dl = difference < 0 ? -difference : difference;
    const Lanes16 both = (t.length != 0) & (q.length != 0);
    *seen = Bits(both & (d1 <= kSeenAngleGap));
    *scored = Bits(both & (d1 <= kMaxAngleGap) & (d2 <= kMaxAngleGap) & (dl <= kMaxLengthGap));
    *score = 836 - 26 * dl - 15 * (d1 + d2);
}

// How well the neighbourhoods of template minutia t and query minutia q agree:
// each template sector s is compared with the query sectors s - 1, s and s + 1.
void CompareNeighbourhoods(const Lanes &t, const ShiftedLanes &q, float *m1, float *m2) {
    Lanes16 score[3];
    std::uint32_t near[3], scored[3];
    for (int k = 0; k < 3; ++k) CompareShifted(t, q.by[k], &near[k], &scored[k], &score[k]);
    // Template sectors that found a partner, and query sectors that were seen.
    const std::uint32_t partnered = near[0] | near[1] | near[2];
    const std::uint32_t seen = near[1] | ((near[0] << 7 | near[0] >> 1) & 0xFF) | ((near[2] << 1 | near[2] >> 7) & 0xFF);
    const int n = std::popcount(partnered) + std::popcount(seen);
    if (n == 0) {
        *m1 = *m2 = 0.0f;
        return;
    }
    // Best score per sector on either side, taken in the order template sector,
    // then query sector s - 1, s, s + 1; the first of equal ones stays.
    int bestOfTemplate[kSectors] = {}, bestOfQuery[kSectors] = {};
    int fromOfTemplate[kSectors], fromOfQuery[kSectors];
    std::fill_n(fromOfQuery, kSectors, -1);
    std::uint32_t anyScore = scored[0] | scored[1] | scored[2];
    for (; anyScore != 0; anyScore &= anyScore - 1) {
        const int s = std::countr_zero(anyScore);
        for (int k = 0; k < 3; ++k) {
            if (!((scored[k] >> s) & 1)) continue;
            const int value = score[k][s], sq = (s + k - 1) & (kSectors - 1);
            if (value > bestOfTemplate[s]) bestOfTemplate[s] = value, fromOfTemplate[s] = sq;
            if (value > bestOfQuery[sq]) bestOfQuery[sq] = value, fromOfQuery[sq] = s;
        }
    }
    int w = 0;
    for (std::uint32_t left = scored[0] | scored[1] | scored[2]; left != 0; left &= left - 1) {
        const int s = std::countr_zero(left);
        if (bestOfTemplate[s] > 0 && fromOfQuery[fromOfTemplate[s]] == s) w += bestOfTemplate[s];
    }
    *m1 = static_cast<float>(w / (n * 390.0));
    *m2 = static_cast<float>(std::sqrt(static_cast<double>(w) * w / (n * 950625.0)));
}

}  // namespace

std::uint32_t CandidateGain(const MinutiaMatrix<float> &m, const GeoMapWork &work, const tagST_RPP &c,
                            std::int32_t weight) {
    const Bar &q = work.query.bars[c.queryBar], &t = work.templ.bars[c.templateBar];
    const float sum = m[t.first][q.first] + m[t.second][q.second];
    return static_cast<std::uint32_t>(std::floor(sum * static_cast<float>(weight)));
}

int BuildMapA(GeoMapWork &work) {
    const int templateCount = work.templ.minutiae.count, queryCount = work.query.minutiae.count;
    ShiftedLanes query[kMaxMinutiae];
    for (int q = 0; q < queryCount; ++q)
        for (int k = 0; k < 3; ++k) query[q].by[k] = LanesOf(work.query.neighbours[q], k - 1);
    for (int t = 0; t < templateCount; ++t) {
        const Lanes lanes = LanesOf(work.templ.neighbours[t], 0);
        for (int q = 0; q < queryCount; ++q)
            if (work.V0[t][q] != 0) CompareNeighbourhoods(lanes, query[q], &work.M1[t][q], &work.M2[t][q]);
    }
    ZeroRegion(work.V2, templateCount, queryCount);
    ZeroRegion(work.V1, templateCount, queryCount);
    int total = 0;
    for (const tagST_RPP &c : work.Candidates()) {
        const Bar &q = work.query.bars[c.queryBar], &t = work.templ.bars[c.templateBar];
        const std::uint32_t gain2 = CandidateGain(work.M2, work, c, c.similarity);
        const std::uint32_t gain1 = CandidateGain(work.M1, work, c, c.shaped);
        work.V2[t.first][q.first] += gain2;
        work.V2[t.second][q.second] += gain2;
        work.V1[t.first][q.first] += gain1;
        work.V1[t.second][q.second] += gain1;
        total += static_cast<int>(gain1);
    }
    return total;
}

}  // namespace ridgematch::geomap
