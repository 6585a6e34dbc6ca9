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

int CompA(const GeoMapWork &work, std::span<std::uint32_t> votes, const tagST_HISTMAP &group) {
    const auto voted = work.Voted();
    std::uint8_t member[kMaxVotedCells];
    std::fill_n(member, voted.size(), 0);
    // A vote that shares a minutia with any member is rejected whichever member
    // the scan meets first.
    bool templateUsed[kMaxMinutiae] = {}, queryUsed[kMaxMinutiae] = {};
    for (const Correspondence &c : group.Entries()) {
        const int cell = work.VotedCellOf(static_cast<int>(c.templ), static_cast<int>(c.query));
        if (cell >= 0) member[cell] = 1;
        templateUsed[c.templ] = queryUsed[c.query] = true;
    }
    // Only the voted cells can hold a vote; each is judged on its own.
    const MemberView templateView(work.templ, group, [](const Correspondence &c) { return static_cast<int>(c.templ); });
    const MemberView queryView(work.query, group, [](const Correspondence &c) { return static_cast<int>(c.query); });
    if (!templateView.Ready() || !queryView.Ready()) return 0;
    int removed = 0;
    for (std::size_t i = 0; i < voted.size(); ++i) {
        if (votes[i] == 0 || member[i]) continue;
        const int t = voted[i].templ, q = voted[i].query;
        if (!templateUsed[t] && !queryUsed[q] && !VoteRejected(templateView, queryView, t, q)) continue;
        votes[i] = 0;
        removed = 1;
    }
    return removed;
}

int CompB(const GeoMapWork &work, std::span<const std::uint32_t> votes, tagST_HISTMAP &group) {
    const int templateCount = work.templ.minutiae.count, queryCount = work.query.minutiae.count;
    // The strictly greatest positive vote of every row and column, the lowest
    // index on ties, whatever the order of the cells.
    struct Best {
        std::uint32_t vote;
        int partner;
    };
    Best ofTemplate[kMaxMinutiae], ofQuery[kMaxMinutiae];
    std::fill_n(ofTemplate, templateCount, Best{0, -1});
    std::fill_n(ofQuery, queryCount, Best{0, -1});
    auto offer = [](Best &best, std::uint32_t v, int partner) {
        if (v > best.vote || (v == best.vote && partner < best.partner)) best = {v, partner};
    };
    const auto voted = work.Voted();
    for (std::size_t i = 0; i < voted.size(); ++i) {
        const std::uint32_t v = votes[i];
        if (v == 0) continue;
        offer(ofTemplate[voted[i].templ], v, voted[i].query);
        offer(ofQuery[voted[i].query], v, voted[i].templ);
    }
    group.count = 0;
    for (int t = 0; t < templateCount; ++t) {
        const int q = ofTemplate[t].partner;
        if (q >= 0 && ofQuery[q].partner == t)
            group.Append({static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(q), work.V1[work.VotedCellOf(t, q)]});
    }
    return static_cast<int>(group.count);
}

int MainMatch(GeoMapWork &work, GroupScratch &scratch, const GeoMapTables &tables, int raw) {
    for (tagST_HISTMAP &group : work.groups) {
        if (group.count == 0) continue;
        const std::span<std::uint32_t> votes(work.votes, static_cast<std::size_t>(work.votedCount));
        std::copy_n(work.V2, votes.size(), votes.begin());
        if (!CompA(work, votes, group)) continue;
        if (CompB(work, votes, group) == 0) continue;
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
    const std::size_t voted = static_cast<std::size_t>(work.votedCount);
    std::fill_n(work.marked, voted, 0);
    std::fill_n(work.votes, voted, 0u);
    for (const Correspondence &c : group.Entries()) {
        const int cell = work.VotedCellOf(static_cast<int>(c.templ), static_cast<int>(c.query));
        if (cell >= 0) work.marked[cell] = 1;
    }
    for (const tagST_RPP &c : work.Candidates()) {
        if (!work.marked[c.firstCell] || !work.marked[c.secondCell]) continue;
        const std::uint32_t gain = CandidateGain(work.M1, c, c.shaped);
        work.votes[c.firstCell] += gain;
        work.votes[c.secondCell] += gain;
    }
    work.rebuilt.count = 0;
    for (const Correspondence &c : group.Entries()) {
        const int cell = work.VotedCellOf(static_cast<int>(c.templ), static_cast<int>(c.query));
        work.rebuilt.Append({c.templ, c.query, cell >= 0 ? work.votes[cell] : 0u});
    }
    const auto list = work.rebuilt.Entries();
    if (!scratch.matrices.Prepare(static_cast<int>(list.size()))) return 0;
    scratch.matrices.ClearCompatibility();  // the group may hold conflicting entries: they score 0 together
    AllignB(work.query, work.templ, list, scratch.matrices, tables);
    std::uint16_t members[kMaxCorrespondences];
    for (std::size_t i = 0; i < list.size(); ++i) members[i] = static_cast<std::uint16_t>(i);
    return RawScore(GroupScore(scratch.matrices, list, {members, list.size()}));
}

}  // namespace ridgematch::geomap
