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
    ZeroRegion(work.cellOf, work.templ.minutiae.count, query.minutiae.count);
    int count = 0;
    int voted = 0;
    // The cell of minutia pair (t, q), listed at its first vote.
    auto cell = [&](int t, int q) {
        std::uint16_t &slot = work.cellOf[t][q];
        work.voted[voted] = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(q)};
        const bool fresh = slot == 0;
        voted += fresh;  // each cell listed once, without a branch
        slot = fresh ? static_cast<std::uint16_t>(voted) : slot;
        return static_cast<std::uint16_t>(slot - 1);
    };
    for (std::size_t ti = 0; ti < work.templ.Bars().size(); ++ti) {
        const Bar &t = work.templ.bars[ti];
        if (count == kMaxCandidates) break;
        ForEachAlikeBar(query.cells, CellOf(t.firstRel, t.secondRel), t.length, t.firstRel, t.secondRel, kCandidateRule,
                        [&](std::uint16_t qi, int sim, int dA, int dB) {
                            if (count == kMaxCandidates) return;
                            sim = (sim * 1229 + 512) / 1024;  // both ends are of kind 1
                            const int dd = std::abs(dA - dB);
                            const int shaped = dd < 4 ? sim : (35 - dd) * sim / 32;
                            const Bar &q = query.bars[qi];
                            const std::uint16_t first = cell(t.first, q.first);
                            work.candidates[count++] = {first, cell(t.second, q.second), sim, shaped};
                        });
    }
    work.votedCount = voted;
    work.candidateCount = count;
    return count;
}

}  // namespace ridgematch::geomap
