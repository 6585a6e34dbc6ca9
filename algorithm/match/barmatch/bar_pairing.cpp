#include "match/barmatch/bar_pairing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "match/lanes.h"
#include "record/memory.h"

namespace ridgematch::barmatch {
namespace {

constexpr int kMaxAngleGap = 13;  // bar directions after rotation
constexpr int kMaxPositionGap = 16;
constexpr int kConsideredPairs = 240;

// Takes the offer when it is strictly better, so the first of equal ones stays.
// Which offer wins depends on the data alone: select, not branch.
void Offer(int &similarity, int &bar, int weight, int partner) {
    const bool take = weight > similarity;
    similarity = take ? weight : similarity;
    bar = take ? partner : bar;
}

// Best partner of a query bar as one key: the weight above, the template bar
// below, stored so that a lower bar orders higher. Template bars make their
// offers in ascending order, so the greatest key is the first of the greatest
// weights, as Offer keeps it. A weight of 0 means none.
static_assert(kMaxBars <= 0xFFFF, "a template bar fits the key's low half");
constexpr std::uint32_t QueryBest(int weight, int templateBar) {
    return static_cast<std::uint32_t>(weight) << 16 | static_cast<std::uint32_t>(0xFFFF - templateBar);
}
constexpr int WeightOf(std::uint32_t best) { return static_cast<int>(best >> 16); }
constexpr int TemplateBarOf(std::uint32_t best) { return 0xFFFF - static_cast<int>(best & 0xFFFF); }

// The stretch of the query's cell index that may hold partners of a template
// bar: its cell, and there only the bars within reach of its length (cells list
// their bars by ascending length).
struct Stretch {
    int begin, end;
};

Stretch StretchOf(const tagST_QueryGeoInfo &query, const tagST_PairBar &t) {
    const int cell = CellOf(t.firstRel, t.secondRel);
    return {query.marks.Before(cell, t.length - kBarShapeRule.maxLengthGap),
            query.marks.After(cell, t.length + kBarShapeRule.maxLengthGap)};
}

// Calls visit(candidate, similarity) for every query bar of the stretch whose
// shape is alike to the template bar's by kBarShapeRule, in index order. The
// pairing after alignment weighs a candidate by its shape factor too, so the
// candidate keeps its similarity scaled by that.
template <class Visit>
void ForEachCandidate(const tagST_QueryGeoInfo &query, Stretch stretch, const tagST_PairBar &t, Visit visit) {
    ForEachAlikeBar(query.cells, stretch.begin, stretch.end, t.length, t.firstRel, t.secondRel, kBarShapeRule,
                    [&](std::uint16_t queryBar, int sim, int dA, int dB) {
                        visit(BarCandidate{queryBar, static_cast<std::uint16_t>(ShapeFactor(dA, dB) * sim)}, sim);
                    });
}

// Mutual-best pairing shared by both passes. weighedOf(templateBar, offer) calls
// offer(queryBar, weight) for every candidate of the template bar in walk order,
// with a weight of 0 to refuse it (a weight of 0 is never better than none).
// Writes the mutual bests to `pairs` and returns their summed weight.
template <class WeighedOf>
int PairMutualBest(tagST_MatchInfoA &info, WeighedOf weighedOf, PairList &pairs) {
    pairs.count = 0;
    const int templateBars = info.templ.barCount, queryBars = info.query.barCount;
    BarBest *ofTemplate = info.bests.ofTemplate;
    std::uint32_t *ofQuery = info.bests.ofQuery;
    std::fill_n(ofQuery, queryBars, 0u);  // no offer yet
    for (int ti = 0; ti < templateBars; ++ti) {
        int bestWeight = 0, bestBar = 0;
        weighedOf(ti, [&](std::uint16_t qi, int weight) {
            Offer(bestWeight, bestBar, weight, qi);
            ofQuery[qi] = std::max(ofQuery[qi], QueryBest(weight, ti));
        });
        ofTemplate[ti] = {bestWeight, bestBar};
    }
    int sum = 0;
    for (int ti = 0; ti < templateBars; ++ti) {
        const BarBest &best = ofTemplate[ti];
        if (best.similarity == 0) continue;
        const std::uint32_t back = ofQuery[best.bar];
        // Not chosen back; if it is, its weight is best.similarity, above 0.
        if (TemplateBarOf(back) != ti) continue;
        // One direction per query segment keeps its partner: the better one, the
        // forward one (even index) on equality.
        const int reverse = best.bar ^ 1;
        if (reverse < queryBars) {
            const int other = WeightOf(ofQuery[reverse]);
            if ((best.bar & 1) == 0 ? WeightOf(back) < other : WeightOf(back) <= other) continue;
        }
        pairs.pairs[pairs.count++] = {static_cast<std::uint16_t>(best.bar), static_cast<std::uint16_t>(ti),
                                      best.similarity};
        sum += best.similarity;
    }
    return sum;
}

// The two ends of a bar as lanes x1, y1, x2, y2 (the other four 0).
Lanes16 EndLanes(const tagST_MPointA &first, const tagST_MPointA &second) {
    std::uint32_t a, b;  // x and y of a minutia, side by side
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    return std::bit_cast<Lanes16>(Words4{a, b, 0, 0});
}

// Whether a query bar lies where the moved template bar lies: each end within
// 15 of its counterpart along both axes, and the two bars' offsets from end to
// end within 15 of each other. Every test at once: most candidates fail one or
// another, unpredictably. (Moved template minutiae stay within a few thousand
// of the image, far from the ends of the 16-bit range.)
bool Placed(Lanes16 queryEnds, Lanes16 templateEnds) {
    const Lanes16 d = queryEnds - templateEnds;                // dx1, dy1, dx2, dy2
    const Lanes16 e = d - Shuffle<2, 3, 0, 1, 4, 5, 6, 7>(d);  // dx1 - dx2, dy1 - dy2, ...
    return LaneBits((Abs(d) | Abs(e)) < Splat(kMaxPositionGap)) == (1u << kLanes) - 1;
}

}  // namespace

int MakeAllBarPairs(tagST_MatchInfoA &info, PairList &pairs, int *count) {
    CandidateList &found = info.candidates;
    // Counted in locals: the offers to the query bars store unsigned words,
    // which may alias a count kept in `found`.
    int recorded = 0;
    bool complete = true;
    found.firstOf[0] = 0;
    const int sum = PairMutualBest(
        info,
        [&](int ti, auto offer) {
            const tagST_PairBar &t = info.templ.bars[ti];
            const Stretch stretch = StretchOf(info.query, t);
            // Recorded only while every candidate the stretch may hold still fits.
            complete = complete && recorded + (stretch.end - stretch.begin) <= kMaxBarCandidates;
            ForEachCandidate(info.query, stretch, t, [&](BarCandidate c, int sim) {
                if (complete) found.entries[recorded++] = c;
                offer(c.queryBar, sim);
            });
            found.firstOf[ti + 1] = static_cast<std::uint16_t>(recorded);
        },
        pairs);
    found.count = recorded;
    found.complete = complete;
    *count = pairs.count;
    return NormaliseByBarCounts(sum, info);
}

int GetMatedBars(tagST_MatchInfoA &info, PairList &pairs, int *count, tagST_MATCH_RESULT &result, int detail) {
    const tagST_MPointA *q = info.query.minutiae.points;
    const tagST_MPointA *t = info.templ.minutiae.points;
    const CandidateList &found = info.candidates;
    PairMutualBest(
        info,
        [&](int ti, auto offer) {
            const tagST_PairBar &tb = info.templ.bars[ti];
            auto weighAll = [&](auto forEach) {
                const Lanes16 templateEnds = EndLanes(t[tb.first], t[tb.second]);
                forEach([&](BarCandidate c, auto...) {
                    const tagST_PairBar &qb = info.query.bars[c.queryBar];
                    const bool placed = Placed(EndLanes(q[qb.first], q[qb.second]), templateEnds) &
                                        !FoldedAngleAbove(qb.angle, tb.angle, kMaxAngleGap - 1);
                    offer(c.queryBar, placed * c.AlignedWeight());  // a product, not a branch the data decides
                });
            };
            // The candidates are those of the pairing without alignment, in the same order.
            if (!found.complete) {
                weighAll([&](auto weigh) { ForEachCandidate(info.query, StretchOf(info.query, tb), tb, weigh); });
                return;
            }
            const std::span<const BarCandidate> recorded = found.Of(ti);
            if (!recorded.empty()) weighAll([&](auto weigh) { std::ranges::for_each(recorded, weigh); });
        },
        pairs);
    *count = pairs.count;
    return GetValidMatedPairs(info, pairs, count, result, detail);
}

int GetValidMatedPairs(tagST_MatchInfoA &info, PairList &pairs, int *count, tagST_MATCH_RESULT &result, int) {
    const std::span<const tagST_SimilarPairs> considered(pairs.pairs,
                                                         static_cast<std::size_t>(std::min(*count, kConsideredPairs)));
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
    auto bestIs = [](std::uint32_t best, int other) {
        return best != 0 && (best & 255) == static_cast<std::uint32_t>(255 - other);
    };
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
