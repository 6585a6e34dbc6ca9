// Groups of mutually compatible correspondences and their scores.
#pragma once

#include <cstdint>
#include <span>

#include "match/geomap/compatibility.h"
#include "match/geomap/map_work.h"

namespace ridgematch::geomap {

// Scratch space of the group search over up to `capacity` correspondences.
class GroupSearch {
public:
    bool Prepare(int n);

    // Grows the seed's group (the seed, its strict list, then depth first every
    // adjacent correspondence that conflicts with no member) into `members`, and
    // marks the seed and its strict list as covered. Returns the group score.
    double GetSim(const GroupMatrices &matrices, std::span<const Correspondence> list, int seed);

    std::span<const std::uint16_t> Members() const { return {members_.data(), static_cast<std::size_t>(count_)}; }
    bool Covered(int i) const { return covered_[i] != 0; }

private:
    // The group of GetSim into members_; FixedWords, when not 0, is the row length.
    template <int FixedWords>
    void Grow(const GroupMatrices &matrices, int seed);

    int n_ = 0, capacity_ = 0, count_ = 0;
    WorkBuffer<std::uint16_t> members_{0}, stack_{0};
    WorkBuffer<std::uint64_t> blocked_{0};  // members, then the entries in conflict with one
    WorkBuffer<std::uint8_t> covered_{0};
};

// Sum over the members of weight times the summed compatibility with the other
// members; each product wraps in 32 bits, the sum is in double precision.
double GroupScore(const GroupMatrices &matrices, std::span<const Correspondence> list,
                  std::span<const std::uint16_t> members);

// Runs the group search from every seed in list order that is not yet covered
// and calls found(score, members) for each group of two or more. A seed
// compatible with no entry would be a group of its own, which scores 0 (an
// entry has no compatibility with itself) and covers nothing else: it is passed.
template <class Found>
bool ForEachGroup(const GroupMatrices &matrices, std::span<const Correspondence> list, GroupSearch &search,
                  Found found) {
    const int n = static_cast<int>(list.size());
    if (!search.Prepare(n)) return false;
    for (int seed = 0; seed < n; ++seed) {
        if (search.Covered(seed) || matrices.Isolated(seed)) continue;
        const double score = search.GetSim(matrices, list, seed);
        found(score, search.Members());
    }
    return true;
}

// A copy of a group's entries.
void CopyGroup(std::span<const Correspondence> from, tagST_HISTMAP &to);

// The members' entries of `list`, in member order.
void CopyGroup(std::span<const Correspondence> list, std::span<const std::uint16_t> members, tagST_HISTMAP &group);

// The four best groups, best first: a group goes before the first held one with
// a lower score (so after those with an equal score); a score of 0 never enters.
struct HeldGroups {
    int count = 0;
    double scores[kHeldGroups] = {};

    void Offer(double score, std::span<const Correspondence> list, std::span<const std::uint16_t> members,
               tagST_HISTMAP (&groups)[kHeldGroups]);
};

}  // namespace ridgematch::geomap
