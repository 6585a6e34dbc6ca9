#include <cmath>
#include <cstdlib>
#include <cstring>

#include "match/angles.h"
#include "match/geomap/map_work.h"

namespace ridgematch::geomap {
namespace {

constexpr int kSeenAngleGap = 15;
constexpr int kMaxAngleGap = 14;
constexpr int kMaxLengthGap = 16;

struct SectorBest {
    int score = 0;
    int from = -1;  // sector of the other side that gave it
};

// How well the neighbourhoods of template minutia t and query minutia q agree:
// each template sector is compared with the query sectors beside it.
void CompareNeighbourhoods(const Neighbour (&t)[kNeighbourSectors], const Neighbour (&q)[kNeighbourSectors],
                           float *m1, float *m2) {
    SectorBest ofTemplate[kNeighbourSectors], ofQuery[kNeighbourSectors];
    bool partnered[kNeighbourSectors] = {}, seen[kNeighbourSectors] = {};
    for (int s = 0; s < kNeighbourSectors; ++s) {
        if (t[s].length == 0) continue;
        for (int step = -1; step <= 1; ++step) {
            const int sq = (s + step) & (kNeighbourSectors - 1);
            if (q[sq].length == 0) continue;
            const int d1 = std::abs(SignedAngleDiff(q[sq].rel, t[s].rel));
            if (d1 > kSeenAngleGap) continue;
            seen[sq] = true;
            partnered[s] = true;
            if (d1 > kMaxAngleGap) continue;
            const int d2 = std::abs(SignedAngleDiff(q[sq].neighbourRel, t[s].neighbourRel));
            const int dl = std::abs(q[sq].length - t[s].length);
            if (d2 > kMaxAngleGap || dl > kMaxLengthGap) continue;
            const int score = 836 - 26 * dl - 15 * (d1 + d2);
            if (score > ofTemplate[s].score) ofTemplate[s] = {score, sq};
            if (score > ofQuery[sq].score) ofQuery[sq] = {score, s};
        }
    }
    int n = 0, w = 0;
    for (int s = 0; s < kNeighbourSectors; ++s) {
        n += partnered[s] + seen[s];
        if (ofTemplate[s].from >= 0 && ofQuery[ofTemplate[s].from].from == s) w += ofTemplate[s].score;
    }
    if (n == 0) return;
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
    for (int t = 0; t < work.templ.minutiae.count; ++t)
        for (int q = 0; q < work.query.minutiae.count; ++q)
            if (work.V0[t][q] != 0)
                CompareNeighbourhoods(work.templ.neighbours[t], work.query.neighbours[q], &work.M1[t][q], &work.M2[t][q]);
    std::memset(work.V2, 0, sizeof work.V2);
    std::memset(work.V1, 0, sizeof work.V1);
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
