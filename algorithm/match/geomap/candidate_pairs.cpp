#include <cstdlib>

#include "match/angles.h"
#include "match/geomap/map_work.h"

namespace ridgematch::geomap {
namespace {

constexpr int kMaxLengthGap = 15;
constexpr int kMaxAngleGap = 12;
constexpr int kMinSimilarity = 165;

}  // namespace

int BuildMap(GeoMapWork &work) {
    const tagST_QueryGeoInfo &query = work.query;
    ZeroRegion(work.V0, work.templ.minutiae.count, query.minutiae.count);
    int count = 0;
    for (std::size_t ti = 0; ti < work.templ.Bars().size(); ++ti) {
        const Bar &t = work.templ.bars[ti];
        for (const std::uint16_t qi : query.cells.Cell(CellOf(t.firstRel, t.secondRel))) {
            const Bar &q = query.bars[qi];
            const int dl = std::abs(q.length - t.length);
            const int dA = SignedAngleDiff(t.firstRel, q.firstRel), dB = SignedAngleDiff(t.secondRel, q.secondRel);
            if (dl > kMaxLengthGap || std::abs(dA) > kMaxAngleGap || std::abs(dB) > kMaxAngleGap) continue;
            int sim = 1155 - 44 * dl - 30 * (std::abs(dA) + std::abs(dB));
            if (sim <= kMinSimilarity) continue;
            sim = (sim * 1229 + 512) / 1024;  // both ends are of kind 1
            const int dd = std::abs(dA - dB);
            const int shaped = dd < 4 ? sim : (35 - dd) * sim / 32;
            if (count == kMaxCandidates) continue;
            work.candidates[count++] = {qi, static_cast<std::uint16_t>(ti), sim, shaped};
            work.V0[t.first][q.first] += static_cast<std::uint32_t>(sim);
            work.V0[t.second][q.second] += static_cast<std::uint32_t>(sim);
        }
    }
    work.candidateCount = count;
    return count;
}

}  // namespace ridgematch::geomap
