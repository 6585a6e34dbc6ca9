#include "match/geomap/refinement.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "match/angles.h"
#include "match/lanes.h"
#include "match/geomap/score.h"

namespace ridgematch::geomap {
namespace {

constexpr int kMaxRejectAngle = 34;    // e1 above it, or e2 at 35 or more, rejects
constexpr int kMinNearestLength = 11;  // the nearest member lies more than 10 away
constexpr int kMaxNearestLengthGap = 16;
constexpr int kMaxNearestAngle = 32;

// The members of a group seen from every minutia of one print: the length of
// the segment to each member's minutia and its relative angle at both ends, one
// row per minutia and a lane per member, so that a vote is tested against eight
// members at a time.
class MemberView {
public:
    // `side` picks a member's minutia in this print.
    template <class Side>
    MemberView(const PrintGeometry &print, const tagST_HISTMAP &group, Side side)
        : members_(static_cast<int>(group.count)),
          stride_((members_ + kLanes - 1) & ~(kLanes - 1)),
          length_(static_cast<std::size_t>(print.minutiae.count) * stride_),
          atMinutia_(static_cast<std::size_t>(print.minutiae.count) * stride_),
          atMember_(static_cast<std::size_t>(print.minutiae.count) * stride_) {
        if (!Ready()) return;
        const tagST_MPointA *points = print.minutiae.points;
        for (int i = 0; i < print.minutiae.count; ++i) {
            for (int k = 0; k < members_; ++k) {
                const int g = side(group.entries[k]);
                const PairShape &pair = print.pairs[i][g];
                const std::size_t at = static_cast<std::size_t>(i) * stride_ + k;
                length_[at] = static_cast<std::int16_t>(pair.length);
                atMinutia_[at] = pair.rel;
                atMember_[at] = static_cast<std::uint8_t>(pair.rel + points[i].direction - points[g].direction);
            }
        }
    }

    bool Ready() const { return length_ && atMinutia_ && atMember_; }
    int Members() const { return members_; }
    const std::int16_t *Length(int i) const { return length_.data() + static_cast<std::size_t>(i) * stride_; }
    const std::uint8_t *AtMinutia(int i) const { return atMinutia_.data() + static_cast<std::size_t>(i) * stride_; }
    const std::uint8_t *AtMember(int i) const { return atMember_.data() + static_cast<std::size_t>(i) * stride_; }

private:
    int members_, stride_;
    WorkBuffer<std::int16_t> length_;
    WorkBuffer<std::uint8_t> atMinutia_, atMember_;
};

Lanes16 LoadLanes(const std::int16_t *p) {
    Lanes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether the members reject the vote (t, q), which shares no minutia with them:
// one disagrees with it too much (the length gap beyond (Lq + Lt + 8) / 16 + 17,
// or an angle error beyond 34 at either end), or the nearest member farther than
// 10 (the first of equally near ones) disagrees more than a little.
bool VoteRejected(const MemberView &templ, const MemberView &query, int t, int q) {
    const std::int16_t *tLength = templ.Length(t), *qLength = query.Length(q);
    const std::uint8_t *tAt = templ.AtMinutia(t), *qAt = query.AtMinutia(q);
    const std::uint8_t *tAtMember = templ.AtMember(t), *qAtMember = query.AtMember(q);
    const int members = templ.Members();
    int nearest = -1, nearestLength = 0x7FFF;
    for (int k = 0; k < members; k += kLanes) {
        const Lanes16 lt = LoadLanes(tLength + k), lq = LoadLanes(qLength + k);
        const Lanes16 e1 = FoldedAngleDiff(LoadBytes(tAt + k), LoadBytes(qAt + k));
        const Lanes16 e2 = FoldedAngleDiff(LoadBytes(tAtMember + k), LoadBytes(qAtMember + k));
        const Lanes16 member = kLaneIndex < Splat(members - k);
        const Lanes16 tooFar = (Abs(lq - lt) > ((lq + lt + 8) >> 4) + 17) | (e1 > kMaxRejectAngle) |
                               (e2 > kMaxRejectAngle);
        if (LaneBits(member & tooFar) != 0) return true;
        const Lanes16 candidates = member & (lt >= kMinNearestLength) ? lt : Splat(0x7FFF);
        int shortest = 0x7FFF;
        for (int lane = 0; lane < kLanes; ++lane) shortest = std::min<int>(shortest, candidates[lane]);
        if (shortest < nearestLength) {
            nearestLength = shortest;
            nearest = k + std::countr_zero(LaneBits(candidates == Splat(shortest)));
        }
    }
    if (nearest < 0) return false;
    return std::abs(qLength[nearest] - tLength[nearest]) > kMaxNearestLengthGap ||
           FoldedAngleDiff(tAt[nearest], qAt[nearest]) > kMaxNearestAngle ||
           FoldedAngleDiff(tAtMember[nearest], qAtMember[nearest]) > kMaxNearestAngle;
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
    // Only the cells with a bar vote can hold a vote; each is judged on its own.
    const MemberView templateView(work.templ, group, [](const Correspondence &c) { return static_cast<int>(c.templ); });
    const MemberView queryView(work.query, group, [](const Correspondence &c) { return static_cast<int>(c.query); });
    if (!templateView.Ready() || !queryView.Ready()) return 0;
    int removed = 0;
    for (const std::uint16_t cell : std::span(work.voted, static_cast<std::size_t>(work.votedCount))) {
        const int t = cell / kMaxMinutiae, q = cell % kMaxMinutiae;
        if (votes[t][q] == 0 || member[t][q]) continue;
        if (!templateUsed[t] && !queryUsed[q] && !VoteRejected(templateView, queryView, t, q)) continue;
        votes[t][q] = 0;
        removed = 1;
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
    scratch.matrices.ClearCompatibility();  // the group may hold conflicting entries: they score 0 together
    AllignB(work.query, work.templ, list, scratch.matrices, tables);
    std::uint16_t members[kMaxCorrespondences];
    for (std::size_t i = 0; i < list.size(); ++i) members[i] = static_cast<std::uint16_t>(i);
    return RawScore(GroupScore(scratch.matrices, list, {members, list.size()}));
}

}  // namespace ridgematch::geomap
