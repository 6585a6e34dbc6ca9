#include "match/geomap/refinement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "match/angles.h"
#include "match/geomap/score.h"

namespace ridgematch::geomap {
namespace {

constexpr int kMaxRejectAngle = 34;    // e1 above it, or e2 at 35 or more, rejects
constexpr int kMinNearestLength = 11;  // the nearest member lies more than 10 away
constexpr int kMaxNearestLengthGap = 16;
constexpr int kMaxNearestAngle = 32;

struct MemberFit {
    int lt, lq;  // lengths t -> tg and q -> qg
    int e1, e2;  // angle errors of those segments at t and q, and at tg and qg
    int LengthGap() const { return std::abs(lq - lt); }
};

MemberFit FitAgainst(const GeoMapWork &work, int t, int q, int tg, int qg) {
    const tagST_TempleGeoInfo &templ = work.templ;
    const tagST_QueryGeoInfo &query = work.query;
    const int at = templ.DirectionTo(t, tg), aq = query.DirectionTo(q, qg);
    const tagST_MPointA *tp = templ.minutiae.points, *qp = query.minutiae.points;
    return {templ.pairs[t][tg].length, query.pairs[q][qg].length,
            FoldedAngleDiff(AngleDiff(at, tp[t].direction), AngleDiff(aq, qp[q].direction)),
            FoldedAngleDiff(AngleDiff(at, tp[tg].direction), AngleDiff(aq, qp[qg].direction))};
}

// Whether the members of `group` reject the vote (t, q), which shares no
// minutia with them: one disagrees with it too much, or the nearest member
// farther than 10 disagrees more than a little.
bool VoteRejected(const GeoMapWork &work, const tagST_HISTMAP &group, int t, int q) {
    bool haveNearest = false;
    MemberFit nearest{};
    for (const Correspondence &member : group.Entries()) {
        const auto tg = static_cast<int>(member.templ), qg = static_cast<int>(member.query);
        const MemberFit fit = FitAgainst(work, t, q, tg, qg);
        if (fit.LengthGap() > (fit.lq + fit.lt + 8) / 16 + 17 || fit.e1 > kMaxRejectAngle || fit.e2 > kMaxRejectAngle)
            return true;
        if (fit.lt >= kMinNearestLength && (!haveNearest || fit.lt < nearest.lt)) {
            haveNearest = true;
            nearest = fit;
        }
    }
    return haveNearest && (nearest.LengthGap() > kMaxNearestLengthGap || nearest.e1 > kMaxNearestAngle ||
                           nearest.e2 > kMaxNearestAngle);
}

// Compatibilities and relations of `list` in the scratch matrices.
bool Relate(const GeoMapWork &work, GroupScratch &scratch, const GeoMapTables &tables,
            std::span<const Correspondence> list) {
    if (!scratch.matrices.Prepare(static_cast<int>(list.size()))) return false;
    AllignB(work.query, work.templ, list, scratch.matrices, tables);
    BuildIdx(scratch.matrices);
    return true;
}

}  // namespace

int CompA(const GeoMapWork &work, MinutiaMatrix<std::uint32_t> &votes, const tagST_HISTMAP &group) {
    const int templateCount = work.templ.minutiae.count, queryCount = work.query.minutiae.count;
    MinutiaMatrix<std::uint8_t> member;
    ZeroRegion(member, templateCount, queryCount);
    // A vote that shares a minutia with any member is rejected whichever member
    // the scan meets first.
    bool templateUsed[kMaxMinutiae] = {}, queryUsed[kMaxMinutiae] = {};
    for (const Correspondence &c : group.Entries()) {
        member[c.templ][c.query] = 1;
        templateUsed[c.templ] = queryUsed[c.query] = true;
    }
    int removed = 0;
    for (int t = 0; t < templateCount; ++t) {
        for (int q = 0; q < queryCount; ++q) {
            if (votes[t][q] == 0 || member[t][q]) continue;
            if (!templateUsed[t] && !queryUsed[q] && !VoteRejected(work, group, t, q)) continue;
            votes[t][q] = 0;
            removed = 1;
        }
    }
    return removed;
}

int CompB(const GeoMapWork &work, const MinutiaMatrix<std::uint32_t> &votes, tagST_HISTMAP &group) {
    const int templateCount = work.templ.minutiae.count, queryCount = work.query.minutiae.count;
    // The strictly greatest positive vote of every row and column; scanning in
    // index order keeps the lowest index on ties.
    int bestQuery[kMaxMinutiae], bestTemplate[kMaxMinutiae];
    std::uint32_t columnBest[kMaxMinutiae] = {};
    std::fill_n(bestTemplate, queryCount, -1);
    for (int t = 0; t < templateCount; ++t) {
        bestQuery[t] = -1;
        std::uint32_t rowBest = 0;
        for (int q = 0; q < queryCount; ++q) {
            const std::uint32_t v = votes[t][q];
            if (v > rowBest) rowBest = v, bestQuery[t] = q;
            if (v > columnBest[q]) columnBest[q] = v, bestTemplate[q] = t;
        }
    }
    group.count = 0;
    for (int t = 0; t < templateCount; ++t) {
        const int q = bestQuery[t];
        if (q >= 0 && bestTemplate[q] == t)
            group.Append({static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(q), work.V1[t][q]});
    }
    return static_cast<int>(group.count);
}

int MainMatch(GeoMapWork &work, GroupScratch &scratch, const GeoMapTables &tables, int raw) {
    for (tagST_HISTMAP &group : work.groups) {
        if (group.count == 0) continue;
        CopyRegion(work.V2, work.votes, work.templ.minutiae.count, work.query.minutiae.count);
        if (!CompA(work, work.votes, group)) continue;
        if (CompB(work, work.votes, group) == 0) continue;
        if (!Relate(work, scratch, tables, group.Entries())) continue;
        double bestScore = 0.0;
        int bestSize = 0;
        ForEachGroup(scratch.matrices, group.Entries(), scratch.search,
                     [&](double score, std::span<const std::uint16_t> members) {
                         if (score <= bestScore) return;
                         bestScore = score;
                         bestSize = static_cast<int>(members.size());
                         std::copy(members.begin(), members.end(), work.bestMembers);
                     });
        if (bestSize > 0 && bestSize < static_cast<int>(group.count)) {
            CopyGroup(group.Entries(), {work.bestMembers, static_cast<std::size_t>(bestSize)}, work.rebuilt);
            CopyGroup(work.rebuilt.Entries(), group);
        }
        const int groupRaw = RawScore(bestScore);
        if (groupRaw > raw) {
            raw = groupRaw;
            if (&group != &work.groups[0]) CopyGroup(group.Entries(), work.groups[0]);
        }
    }
    return raw;
}

int DeepMatch(GeoMapWork &work, GroupScratch &scratch, const GeoMapTables &tables) {
    const tagST_HISTMAP &group = work.groups[0];
    ZeroRegion(work.marked, work.templ.minutiae.count, work.query.minutiae.count);
    ZeroRegion(work.votes, work.templ.minutiae.count, work.query.minutiae.count);
    for (const Correspondence &c : group.Entries()) work.marked[c.templ][c.query] = 1;
    for (const tagST_RPP &c : work.Candidates()) {
        const Bar &q = work.query.bars[c.queryBar], &t = work.templ.bars[c.templateBar];
        if (!work.marked[t.first][q.first] || !work.marked[t.second][q.second]) continue;
        const std::uint32_t gain = CandidateGain(work.M1, work, c, c.shaped);
        work.votes[t.first][q.first] += gain;
        work.votes[t.second][q.second] += gain;
    }
    work.rebuilt.count = 0;
    for (const Correspondence &c : group.Entries())
        work.rebuilt.Append({c.templ, c.query, work.votes[c.templ][c.query]});
    const auto list = work.rebuilt.Entries();
    if (!scratch.matrices.Prepare(static_cast<int>(list.size()))) return 0;
    AllignB(work.query, work.templ, list, scratch.matrices, tables);
    std::uint16_t members[kMaxCorrespondences];
    for (std::size_t i = 0; i < list.size(); ++i) members[i] = static_cast<std::uint16_t>(i);
    return RawScore(GroupScore(scratch.matrices, list, {members, list.size()}));
}

}  // namespace ridgematch::geomap
