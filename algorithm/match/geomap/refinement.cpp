#include "match/geomap/refinement.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "match/angles.h"
#include "match/geomap/score.h"
#include "match/lanes.h"

namespace ridgematch::geomap {
namespace {

constexpr int kMaxRejectAngle = 34;    // e1 above it, or e2 at 35 or more, rejects
constexpr int kMinNearestLength = 11;  // the nearest member lies more than 10 away
constexpr int kMaxNearestLengthGap = 16;
constexpr int kMaxNearestAngle = 32;
constexpr int kNoLength = 0x7FFF;  // above every length

// The rules by which any member rejects a vote, for one member (int) or for a
// lane of members each (Lanes16, which gives a lane mask).
//
// The segments from the vote's minutiae to the member's differ in length by more
// than (Lq + Lt + 8) / 16 + 17.
template <class L>
constexpr auto LengthsDisagree(L lq, L lt) {
    return Abs(lq - lt) > ((lq + lt + 8) >> 4) + 17;
}
// An angle error, carried with a bias of kMaxRejectAngle, lies beyond
// kMaxRejectAngle either way (FoldedAngleAbove's test).
template <class L>
constexpr auto AngleDisagrees(L biasedError) {
    return (biasedError & 255) > 2 * kMaxRejectAngle;
}

// The members of a group seen from the minutiae of one print: the length of
// the segment to each member's minutia and its relative angle at the minutia,
// one row per minutia and a lane per member, so that a vote is tested against
// eight members at a time. A row holds the lengths, then the angles, each padded
// to whole lanes with zeros. The angles are stored plus `angleBias`: the
// template side carries kMaxRejectAngle, so that the rejecting angle test is
// FoldedAngleAbove's single masked comparison. The first member alone settles
// nearly every vote, so it is kept apart for every minutia, and a whole row is
// filled only when a vote needs it.
class MemberView {
public:
    // `side` picks a member's minutia in this print. The members' own minutiae
    // (`used`) are never asked about.
    template <class Side>
    MemberView(const PrintGeometry &print, const tagST_HISTMAP &group, Side side, int angleBias, const bool *used,
               GrowingRows &buffer)
        : print_(print),
          members_(static_cast<int>(group.count)),
          stride_((members_ + kLanes - 1) & ~(kLanes - 1)),
          bias_(angleBias),
          rows_(members_ == 0 ? nullptr
                              : buffer.Prepare(static_cast<std::size_t>(print.minutiae.count) * 2 * stride_)) {
        if (members_ == 0 || !rows_) return;
        for (int k = 0; k < members_; ++k) minutia_[k] = static_cast<std::uint8_t>(side(group.entries[k]));
        for (int i = 0; i < print.minutiae.count; ++i) {
            filled_[i] = false;
            if (used[i]) continue;
            const PairShape pair = print.pairs[i][minutia_[0]];
            first_[i] = {static_cast<std::int16_t>(pair.length), static_cast<std::int16_t>(pair.rel + bias_),
                         static_cast<std::int16_t>(print.minutiae.points[i].direction)};
        }
    }

    // The first member as seen from minutia i, and the direction of i, together.
    struct FirstMember {
        std::int16_t length, at, direction;
    };

    bool Ready() const { return members_ == 0 || rows_ != nullptr; }
    int Stride() const { return stride_; }
    int Bias() const { return bias_; }
    const FirstMember &First(int i) const { return first_[i]; }
    const std::int16_t *Row(int i) {
        std::int16_t *length = rows_ + static_cast<std::size_t>(i) * 2 * stride_;
        if (!filled_[i]) Fill(i, length);
        return length;
    }

private:
    void Fill(int i, std::int16_t *length) {
        std::int16_t *at = length + stride_;
        // Zero the last lanes first: the members overwrite what is theirs.
        std::memset(length + stride_ - kLanes, 0, kLanes * sizeof *length);
        std::memset(at + stride_ - kLanes, 0, kLanes * sizeof *at);
        const PairShape *pairs = print_.pairs[i];
        for (int k = 0; k < members_; ++k) {
            const PairShape pair = pairs[minutia_[k]];
            length[k] = static_cast<std::int16_t>(pair.length);
            at[k] = static_cast<std::int16_t>(pair.rel + bias_);
        }
        filled_[i] = true;
    }

    const PrintGeometry &print_;
    int members_, stride_, bias_;
    std::int16_t *rows_;
    FirstMember first_[kMaxMinutiae];
    bool filled_[kMaxMinutiae];
    std::uint8_t minutia_[kMaxCorrespondences];
};

// The angle at a member's minutia follows from the one at the voting minutia:
// direction i -> g minus direction of g is the relative angle at i plus the
// direction of i minus that of g. Between the prints, the member's part is the
// difference of its two minutiae's directions, kept here a lane per member,
// with a mask of the lanes that hold members.
struct MemberTurns {
    std::int16_t turn[kMaxCorrespondences];
    std::int16_t present[kMaxCorrespondences];

    MemberTurns(const PrintGeometry &templ, const PrintGeometry &query, const tagST_HISTMAP &group) {
        const int members = static_cast<int>(group.count);
        const int stride = (members + kLanes - 1) & ~(kLanes - 1);
        for (int k = 0; k < stride; ++k) {
            const bool member = k < members;
            turn[k] = member ? static_cast<std::int16_t>(templ.minutiae.points[group.entries[k].templ].direction -
                                                         query.minutiae.points[group.entries[k].query].direction)
                             : 0;
            present[k] = member ? -1 : 0;
        }
    }
};

// Whether the members reject the vote (t, q), which shares no minutia with them:
// one disagrees with it too much (the length gap beyond (Lq + Lt + 8) / 16 + 17,
// or an angle error beyond 34 at either end), or the nearest member farther than
// 10 (the first of equally near ones) disagrees more than a little. There is at
// least one member.
bool VoteRejected(MemberView &templ, MemberView &query, const MemberTurns &members, int t, int q) {
    const int stride = templ.Stride();
    const MemberView::FirstMember &tFirst = templ.First(t), &qFirst = query.First(q);
    // Error at the member = error at the vote + turn of the vote - turn of the member.
    const int voteTurn = tFirst.direction - qFirst.direction;
    // The first member alone rejects nearly every vote that is rejected at all,
    // so it is tested on its own before the lanes are set up.
    {
        const int lt = tFirst.length, lq = qFirst.length, atVote = tFirst.at - qFirst.at;
        if (LengthsDisagree(lq, lt) | AngleDisagrees(atVote) | AngleDisagrees(atVote + voteTurn - members.turn[0]))
            return true;
    }
    const std::int16_t *tLength = templ.Row(t), *qLength = query.Row(q);
    const std::int16_t *tAt = tLength + stride, *qAt = qLength + stride;
    const Lanes16 turned = Splat(voteTurn);
    int nearest = -1, nearestLength = kNoLength;
    for (int k = 0; k < stride; k += kLanes) {
        const Lanes16 lt = Load<Lanes16>(tLength + k), lq = Load<Lanes16>(qLength + k);
        const Lanes16 atVote = Load<Lanes16>(tAt + k) - Load<Lanes16>(qAt + k);
        const Lanes16 atMember = atVote + turned - Load<Lanes16>(members.turn + k);
        const Lanes16 tooFar = LengthsDisagree(lq, lt) | AngleDisagrees(atVote) |
                               (AngleDisagrees(atMember) & Load<Lanes16>(members.present + k));
        if (LaneBits(tooFar) != 0) return true;
        const Lanes16 candidates = Select(lt >= kMinNearestLength, lt, Splat(kNoLength));
        const int shortest = LeastLane(candidates);
        if (shortest < nearestLength) {
            nearestLength = shortest;
            nearest = k + std::countr_zero(LaneBits(candidates == Splat(shortest)));
        }
    }
    if (nearest < 0) return false;
    const int atVote = (tAt[nearest] - templ.Bias()) - (qAt[nearest] - query.Bias());
    return std::abs(qLength[nearest] - tLength[nearest]) > kMaxNearestLengthGap ||
           FoldedAngleDiff(atVote, 0) > kMaxNearestAngle ||
           FoldedAngleDiff(atVote + voteTurn - members.turn[nearest], 0) > kMaxNearestAngle;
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

int CompA(const GeoMapWork &work, std::span<std::uint32_t> votes, const tagST_HISTMAP &group, GroupScratch &scratch) {
    if (group.count == 0) return 0;  // nothing to disagree with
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
    MemberView templateView(
        work.templ, group, [](const Correspondence &c) { return static_cast<int>(c.templ); }, kMaxRejectAngle,
        templateUsed, scratch.templateRows);
    MemberView queryView(
        work.query, group, [](const Correspondence &c) { return static_cast<int>(c.query); }, 0, queryUsed,
        scratch.queryRows);
    if (!templateView.Ready() || !queryView.Ready()) return 0;
    const MemberTurns turns(work.templ, work.query, group);
    int removed = 0;
    for (std::size_t i = 0; i < voted.size(); ++i) {
        if (votes[i] == 0) continue;
        const int t = voted[i].templ, q = voted[i].query;
        if (templateUsed[t] || queryUsed[q]) {
            if (member[i]) continue;  // a member uses both its minutiae
        } else if (!VoteRejected(templateView, queryView, turns, t, q)) {
            continue;
        }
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
            group.Append(
                {static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(q), work.V1[work.VotedCellOf(t, q)]});
    }
    return static_cast<int>(group.count);
}

int MainMatch(GeoMapWork &work, GroupScratch &scratch, const GeoMapTables &tables, int raw) {
    for (tagST_HISTMAP &group : work.groups) {
        if (group.count == 0) continue;
        const std::span<std::uint32_t> votes(work.votes, static_cast<std::size_t>(work.votedCount));
        std::copy_n(work.V2, votes.size(), votes.begin());
        if (!CompA(work, votes, group, scratch)) continue;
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
