#include <cstdlib>

#include "match/geomap/map_work.h"

namespace ridgematch::geomap {
namespace {

// A candidate bar pair: lengths within 15, relative angles within 12, and the
// similarity 1155 - 44 * |dL| - 30 * (|dA| + |dB|) above 165.
constexpr BarShapeRule kCandidateRule{
    .maxLengthGap = 15, .maxAngleGap = 12, .base = 1155, .perLength = 44, .perAngle = 30, .above = 165};

}  // namespace

int BuildMap(GeoMapWork &work) {
    const tagST_QueryGeoInfo &query = work.query;
    ZeroRegion(work.V0, work.templ.minutiae.count, query.minutiae.count);
    int count = 0;
    work.votedCount = 0;
    auto vote = [&](int t, int q, int sim) {
        std::uint32_t &cell = work.V0[t][q];
        work.voted[work.votedCount] = static_cast<std::uint16_t>(t * kMaxMinutiae + q);
        work.votedCount += cell == 0;  // each cell listed once, without a branch
        cell += static_cast<std::uint32_t>(sim);
    };
    for (std::size_t ti = 0; ti < work.templ.Bars().size(); ++ti) {
        const Bar &t = work.templ.bars[ti];
        if (count == kMaxCandidates) break;
        ForEachAlikeBar(query.cells, CellOf(t.firstRel, t.secondRel), t.length, t.firstRel, t.secondRel,
                        kCandidateRule, [&](std::uint16_t qi, int sim, int dA, int dB) {
                            if (count == kMaxCandidates) return;
                            sim = (sim * 1229 + 512) / 1024;  // both ends are of kind 1
                            const int dd = std::abs(dA - dB);
                            const int shaped = dd < 4 ? sim : (35 - dd) * sim / 32;
                            const Bar &q = query.bars[qi];
                            work.candidates[count++] = {qi, static_cast<std::uint16_t>(ti), sim, shaped};
                            vote(t.first, q.first, sim);
                            vote(t.second, q.second, sim);
                        });
    }
    work.candidateCount = count;
    return count;
}

}  // namespace ridgematch::geomap
