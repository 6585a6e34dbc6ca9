#include "match/barmatch/bar_pairing.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "record/memory.h"

namespace ridgematch::barmatch {
namespace {

constexpr int kMaxAngleGap = 13;  // bar directions after rotation
constexpr int kMaxPositionGap = 16;
constexpr int kConsideredPairs = 240;

// Best partner so far; a similarity of 0 means none.
struct Best {
    std::int32_t similarity;
    std::uint16_t bar;

    // Takes the offer when it is strictly better, so the first of equal ones
    // stays. Which offer wins depends on the data alone: select, not branch.
    void Offer(int weight, std::uint16_t partner) {
        const int take = -static_cast<int>(weight > similarity);  // all ones or none
        similarity ^= (similarity ^ weight) & take;
        bar = static_cast<std::uint16_t>(bar ^ ((bar ^ partner) & take));
    }
};

// Calls visit(templateBar, queryBar, sim, shapeGap) for every template bar and
// every query bar of its cell whose shape is similar, in template order and cell
// order; shapeGap is |dA - dB|.
template <class Visit>
void WalkCandidates(const tagST_MatchInfoA &info, Visit visit) {
    const auto templateBars = info.templ.Bars();
    for (std::size_t ti = 0; ti < templateBars.size(); ++ti) {
        const tagST_PairBar &t = templateBars[ti];
        // Cells list their bars by ascending length: only the stretch of lengths
        // within reach is compared.
        const int cell = CellOf(t.firstRel, t.secondRel);
        const LengthMarks &marks = info.query.marks;
        ForEachAlikeBar(info.query.cells, marks.Before(cell, t.length - kBarShapeRule.maxLengthGap),
                        marks.After(cell, t.length + kBarShapeRule.maxLengthGap), t.length, t.firstRel, t.secondRel,
                        kBarShapeRule, [&](std::uint16_t qi, int sim, int dA, int dB) {
                            visit(static_cast<std::uint16_t>(ti), qi, sim, std::abs(dA - dB));
                        });
    }
}

// Mutual-best pairing shared by both passes. forEach(visit) enumerates the
// candidates in walk order; weigh(templateBar, queryBar, sim, shapeGap) gives the
// weight of one, or 0 to refuse it (a weight of 0 is never better than none).
// Writes the mutual bests to `pairs` and returns their summed weight.
template <class ForEach, class Weigh>
int PairMutualBest(const tagST_MatchInfoA &info, ForEach forEach, Weigh weigh, PairList &pairs) {
    pairs.count = 0;
    const tagST_QueryGeoInfo &query = info.query;
    const std::size_t templateBars = info.templ.Bars().size();
    WorkBuffer<Best> ofTemplate(templateBars), ofQuery(static_cast<std::size_t>(query.barCount));
    if (!ofTemplate || !ofQuery) return 0;
    forEach([&](std::uint16_t ti, std::uint16_t qi, int sim, int shapeGap) {
        const int weight = weigh(ti, qi, sim, shapeGap);
        ofTemplate[ti].Offer(weight, qi);
        ofQuery[qi].Offer(weight, ti);
    });
    // One direction per query segment keeps its partner: the better one, the
    // forward one on equality.
    for (int k = 0; k + 1 < query.barCount; k += 2) {
        if (ofQuery[k].similarity >= ofQuery[k + 1].similarity)
            ofQuery[k + 1].similarity = 0;
        else
            ofQuery[k].similarity = 0;
    }
    int sum = 0;
    for (std::size_t ti = 0; ti < templateBars; ++ti) {
        const Best &best = ofTemplate[ti];
        if (best.similarity == 0) continue;
        const Best &back = ofQuery[best.bar];
        if (back.similarity == 0 || back.bar != ti) continue;
        pairs.pairs[pairs.count++] = {best.bar, static_cast<std::uint16_t>(ti), best.similarity};
        sum += best.similarity;
    }
    return sum;
}

bool Within(int value, int limit) { return std::abs(value) < limit; }

}  // namespace

int MakeAllBarPairs(tagST_MatchInfoA &info, PairList &pairs, int *count) {
    CandidateList &found = info.candidates;
    found.count = 0;
    found.complete = true;
    auto walkAndKeep = [&](auto visit) {
        WalkCandidates(info, [&](std::uint16_t ti, std::uint16_t qi, int sim, int shapeGap) {
            if (found.count < kMaxBarCandidates)
                found.entries[found.count++] = {ti, qi, static_cast<std::uint16_t>(sim), static_cast<std::uint16_t>(shapeGap)};
            else
                found.complete = false;
            visit(ti, qi, sim, shapeGap);
        });
    };
    const int sum = PairMutualBest(info, walkAndKeep, [](std::uint16_t, std::uint16_t, int sim, int) { return sim; }, pairs);
    *count = pairs.count;
    return NormaliseByBarCounts(sum, info);
}

int GetMatedBars(tagST_MatchInfoA &info, PairList &pairs, int *count, tagST_MATCH_RESULT &result, int detail) {
    const tagST_MPointA *q = info.query.minutiae.points;
    const tagST_MPointA *t = info.templ.minutiae.points;
    auto weigh = [&](std::uint16_t ti, std::uint16_t qi, int sim, int shapeGap) {
        const tagST_PairBar &tb = info.templ.bars[ti], &qb = info.query.bars[qi];
        const int dx1 = q[qb.first].x - t[tb.first].x, dy1 = q[qb.first].y - t[tb.first].y;
        const int dx2 = q[qb.second].x - t[tb.second].x, dy2 = q[qb.second].y - t[tb.second].y;
        // Most candidates fail one test or another, unpredictably: all tests are
        // evaluated and combined without branches.
        const bool placed = Within(dx1, kMaxPositionGap) & Within(dy1, kMaxPositionGap) &
                            Within(dx2, kMaxPositionGap) & Within(dy2, kMaxPositionGap) &
                            Within(dx1 - dx2, kMaxPositionGap) & Within(dy1 - dy2, kMaxPositionGap) &
                            (FoldedAngleDiff(qb.angle, tb.angle) < kMaxAngleGap);
        return placed * ((24 - std::min(shapeGap, 12)) * sim / 24);
    };
    // The candidates are those of the pairing without alignment, in the same order.
    const CandidateList &found = info.candidates;
    auto replay = [&](auto visit) {
        for (const BarCandidate &c : std::span(found.entries, static_cast<std::size_t>(found.count)))
            visit(c.templateBar, c.queryBar, c.similarity, c.shapeGap);
    };
    if (found.complete)
        PairMutualBest(info, replay, weigh, pairs);
    else
        PairMutualBest(info, [&](auto visit) { WalkCandidates(info, visit); }, weigh, pairs);
    *count = pairs.count;
    return GetValidMatedPairs(info, pairs, count, result, detail);
}

int GetValidMatedPairs(tagST_MatchInfoA &info, PairList &pairs, int *count, tagST_MATCH_RESULT &result, int) {
    const std::span<const tagST_SimilarPairs> considered(pairs.pairs, static_cast<std::size_t>(std::min(*count, kConsideredPairs)));
    const int queryCount = info.query.minutiae.count;
    // Only the cells that the considered pairs vote in are ever read: they alone
    // are cleared, and the bests are found among them instead of over the matrix.
    WorkBuffer<std::int32_t> votes(static_cast<std::size_t>(info.templ.minutiae.count) * queryCount, Uninitialised{});
    if (!votes) return 0;
    // Best of a minutia of one print as a key that orders as the rule does:
    // greater vote first, then lower index of the other minutia; 0 for none.
    std::array<std::uint32_t, kMaxMinutiae> bestQuery, bestTemplate;  // of a template minutia, of a query minutia
    auto forEachVote = [&](auto visit) {
        for (const tagST_SimilarPairs &pair : considered) {
            const tagST_PairBar &qb = info.query.bars[pair.queryBar], &tb = info.templ.bars[pair.templateBar];
            visit(tb.first, qb.first, pair.similarity);
            visit(tb.second, qb.second, pair.similarity);
        }
    };
    forEachVote([&](int t, int q, std::int32_t) { votes[t * queryCount + q] = 0, bestQuery[t] = bestTemplate[q] = 0; });
    forEachVote([&](int t, int q, std::int32_t similarity) { votes[t * queryCount + q] += similarity; });
    // A vote is at most 2 * 240 * 1153, so key and index fit in 32 bits.
    auto key = [](std::int32_t vote, int other) {
        return vote > 0 ? static_cast<std::uint32_t>(vote) << 8 | static_cast<std::uint32_t>(255 - other) : 0u;
    };
    forEachVote([&](int t, int q, std::int32_t) {
        const std::int32_t vote = votes[t * queryCount + q];
        bestQuery[t] = std::max(bestQuery[t], key(vote, q));
        bestTemplate[q] = std::max(bestTemplate[q], key(vote, t));
    });
    auto bestIs = [](std::uint32_t best, int other) { return best != 0 && (best & 255) == static_cast<std::uint32_t>(255 - other); };
    auto mutual = [&](int t, int q) { return bestIs(bestQuery[t], q) && bestIs(bestTemplate[q], t); };
    int sum = 0;
    for (const tagST_SimilarPairs &pair : considered) {
        const tagST_PairBar &qb = info.query.bars[pair.queryBar], &tb = info.templ.bars[pair.templateBar];
        if (mutual(tb.first, qb.first) && mutual(tb.second, qb.second)) sum += pair.similarity;
    }
    const int score = NormaliseByBarCounts(sum, info);
    result.score = static_cast<std::int16_t>(score);
    return score;
}

}  // namespace ridgematch::barmatch
