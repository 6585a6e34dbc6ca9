#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "match/geomap/map_work.h"
#include "match/lanes.h"

namespace ridgematch::geomap {
namespace {

constexpr int kSectors = kNeighbourSectors;
static_assert(kSectors == kLanes, "one lane per sector");
constexpr int kSeenAngleGap = 15;
constexpr int kMaxAngleGap = 14;
constexpr int kMaxLengthGap = 16;
// A sector pair scores 836 - 26 * |dL| - 15 * (|dA| + |dB|).
constexpr int kBaseScore = 836;
constexpr int kPerLength = 26;
constexpr int kPerAngle = 15;

// A neighbour table with its lengths and angles multiplied by their weights in
// the score, so that the gaps come out weighted: an angle gap is folded modulo
// 256 times the weight. Angles are 0..255 and no two minutiae of an image lie
// more than 441 apart, so the products fit in 16 bits.
struct WeightedLanes {
    Lanes16 length, rel, neighbourRel;
    Lanes16 present;  // sectors with a neighbour
};

WeightedLanes Weighted(const NeighbourLanes &table) {
    return {table.length * kPerLength, table.rel * kPerAngle, table.neighbourRel * kPerAngle, table.length != 0};
}

// A table turned by `shift` sectors (-1, 0 or +1): lane s holds sector s + shift,
// so that the 24 sector pairs of two tables are tested 8 at a time.
WeightedLanes Turned(const WeightedLanes &table, int shift) {
    auto turn = [shift](Lanes16 v) { return shift < 0 ? PreviousLane(v) : shift > 0 ? NextLane(v) : v; };
    return {turn(table.length), turn(table.rel), turn(table.neighbourRel), turn(table.present)};
}

// The query side turned by -1, 0 and +1 sectors.
struct ShiftedLanes {
    WeightedLanes by[3];
};

// kPerAngle * FoldedAngleDiff(a, b) from kPerAngle * a and kPerAngle * b, both
// angles 0..255.
Lanes16 WeightedAngleGap(Lanes16 a, Lanes16 b) {
    const Lanes16 d = a - b, gap = Max(d, -d);
    return Min(gap, 256 * kPerAngle - gap);
}

// How well the neighbourhoods of template minutia t and query minutia q agree:
// each template sector s is compared with the query sectors s - 1, s and s + 1
// (k = 0, 1, 2). Lanes are template sectors, or query sectors where so named.
// The gaps below are weighted (see WeightedLanes).
void CompareNeighbourhoods(const WeightedLanes &t, const ShiftedLanes &q, float *m1, float *m2) {
    Lanes16 near[3], value[3];
    for (int k = 0; k < 3; ++k) {
        const Lanes16 d1 = WeightedAngleGap(q.by[k].rel, t.rel);
        const Lanes16 d2 = WeightedAngleGap(q.by[k].neighbourRel, t.neighbourRel);
        const Lanes16 gap = q.by[k].length - t.length;
        const Lanes16 dl = Max(gap, -gap);
        const Lanes16 both = t.present & q.by[k].present;
        near[k] = both & ~(d1 > kSeenAngleGap * kPerAngle);
        const Lanes16 scored = both & ~((Max(d1, d2) > kMaxAngleGap * kPerAngle) | (dl > kMaxLengthGap * kPerLength));
        // A score of 0 (the lowest) never counts: bests start at 0 and only a
        // greater score replaces one.
        value[k] = scored & (kBaseScore - dl - d1 - d2);
    }
    // Template sectors that found a partner, and query sectors that were seen.
    const Lanes16 partnered = near[0] | near[1] | near[2];
    const Lanes16 seen = near[1] | NextLane(near[0]) | PreviousLane(near[2]);
    if (LaneBits(partnered | seen) == 0) {
        *m1 = *m2 = 0.0f;
        return;
    }
    // Best per template sector, the first of equal ones in the order k = 0, 1, 2;
    // its query sector s + k - 1.
    const Lanes16 bestOfTemplate = Max(Max(value[0], value[1]), value[2]);
    const Lanes16 chose0 = value[0] == bestOfTemplate;
    const Lanes16 chose1 = ~chose0 & (value[1] == bestOfTemplate);
    const Lanes16 chose2 = ~(chose0 | chose1);
    // Best per query sector sq: its candidates come from the template sectors
    // sq + 1 (k = 0), sq (k = 1) and sq - 1 (k = 2), and the first of equal ones
    // is the lowest template sector: sq - 1, sq, sq + 1 in lanes 1 to 6, but
    // sq, sq + 1, sq - 1 in lane 0 (sectors 0, 1, 7) and sq + 1, sq - 1, sq in
    // lane 7 (sectors 0, 6, 7).
    const Lanes16 fromNext = NextLane(value[0]), fromSame = value[1], fromPrevious = PreviousLane(value[2]);
    const Lanes16 bestOfQuery = Max(Max(fromNext, fromSame), fromPrevious);
    const Lanes16 isNext = fromNext == bestOfQuery, isSame = fromSame == bestOfQuery,
                  isPrevious = fromPrevious == bestOfQuery;
    constexpr Lanes16 kFirst = {-1, 0, 0, 0, 0, 0, 0, 0}, kLast = {0, 0, 0, 0, 0, 0, 0, -1};
    constexpr Lanes16 kMiddle = ~(kFirst | kLast);
    const Lanes16 picksNext = isNext & ~((~kLast & isSame) | (kMiddle & isPrevious));
    const Lanes16 picksSame = isSame & ~((~kFirst & isPrevious) | (kLast & isNext));
    const Lanes16 picksPrevious = isPrevious & ~((kFirst & (isSame | isNext)) | (kLast & isNext));
    // The template sector's best counts when its query sector picks it back. A
    // best of 0 adds nothing, so lanes whose query sector had no score at all
    // need no exclusion.
    const Lanes16 namedBack =
        (chose0 & PreviousLane(picksNext)) | (chose1 & picksSame) | (chose2 & NextLane(picksPrevious));
    // Masks are -1 per set lane, so the second sum counts partnered and seen
    // sectors negatively.
    const LaneSums sums = SumLanes(namedBack & bestOfTemplate, partnered + seen);
    const int w = sums.a, n = -sums.b;
    *m1 = static_cast<float>(w / (n * 390.0));
    *m2 = static_cast<float>(std::sqrt(static_cast<double>(w) * w / (n * 950625.0)));
}

}  // namespace

std::uint32_t CandidateGain(const float *m, const tagST_RPP &c, std::int32_t weight) {
    const float sum = m[c.firstCell] + m[c.secondCell];
    // Similarities and weights are never negative, so truncation is the floor.
    return static_cast<std::uint32_t>(sum * static_cast<float>(weight));
}

int BuildMapA(GeoMapWork &work) {
    const int templateCount = work.templ.minutiae.count, queryCount = work.query.minutiae.count;
    ShiftedLanes query[kMaxMinutiae];
    for (int q = 0; q < queryCount; ++q) {
        const WeightedLanes weighted = Weighted(work.query.neighbours[q]);
        for (int k = 0; k < 3; ++k) query[q].by[k] = Turned(weighted, k - 1);
    }
    WeightedLanes templ[kMaxMinutiae];
    for (int t = 0; t < templateCount; ++t) templ[t] = Weighted(work.templ.neighbours[t]);
    const auto voted = work.Voted();
    for (std::size_t i = 0; i < voted.size(); ++i)
        CompareNeighbourhoods(templ[voted[i].templ], query[voted[i].query], &work.M1[i], &work.M2[i]);
    std::fill_n(work.V2, voted.size(), 0u);
    std::fill_n(work.V1, voted.size(), 0u);
    int total = 0;
    for (const tagST_RPP &c : work.Candidates()) {
        const std::uint32_t gain2 = CandidateGain(work.M2, c, c.similarity);
        const std::uint32_t gain1 = CandidateGain(work.M1, c, c.shaped);
        work.V2[c.firstCell] += gain2;
        work.V2[c.secondCell] += gain2;
        work.V1[c.firstCell] += gain1;
        work.V1[c.secondCell] += gain1;
        total += static_cast<int>(gain1);
    }
    return total;
}

}  // namespace ridgematch::geomap
