#include "match/geomap/groups.h"

#include <algorithm>

namespace ridgematch::geomap {

bool GroupSearch::Prepare(int n) {
    if (n > capacity_) {
        members_ = WorkBuffer<std::uint16_t>(n);
        stack_ = WorkBuffer<std::uint16_t>(n);
        inGroup_ = WorkBuffer<std::uint64_t>((n + 63) / 64);
        covered_ = WorkBuffer<std::uint8_t>(n);
        if (!members_ || !stack_ || !inGroup_ || !covered_) {
            n_ = capacity_ = 0;
            return false;
        }
        capacity_ = n;
    }
    n_ = n;
    std::fill_n(covered_.data(), n, 0);
    return true;
}

double GroupSearch::GetSim(const GroupMatrices &matrices, std::span<const Correspondence> list, int seed) {
    const auto inGroup = std::span(inGroup_.data(), static_cast<std::size_t>(matrices.Words()));
    std::fill(inGroup.begin(), inGroup.end(), 0);
    count_ = 0;
    auto join = [&](int i) {
        members_[count_++] = static_cast<std::uint16_t>(i);
        SetBit(inGroup, i);
    };
    join(seed);
    ForEachBit(matrices.StrictRow(seed), join);
    int depth = 0;
    for (int m = count_ - 1; m >= 0; --m) {
        covered_[members_[m]] = 1;
        stack_[depth++] = members_[m];  // the seed ends on top
    }
    while (depth > 0) {
        const int entry = stack_[--depth];
        ForEachBit(matrices.AdjacentRow(entry), [&](int candidate) {
            if (TestBit(inGroup, candidate) || Intersects(matrices.ConflictRow(candidate), inGroup)) return;
            stack_[depth++] = static_cast<std::uint16_t>(candidate);
            join(candidate);
        });
    }
    return GroupScore(matrices, list, Members());
}

double GroupScore(const GroupMatrices &matrices, std::span<const Correspondence> list,
                  std::span<const std::uint16_t> members) {
    double score = 0.0;
    for (const std::uint16_t i : members) {
        std::uint32_t compatibility = 0;
        for (const std::uint16_t j : members)
            if (j != i) compatibility += matrices.Compat(i, j);
        score += static_cast<double>(list[i].weight * compatibility);
    }
    return score;
}

void CopyGroup(std::span<const Correspondence> list, std::span<const std::uint16_t> members, tagST_HISTMAP &group) {
    group.count = 0;
    for (const std::uint16_t i : members) group.Append(list[i]);
}

void HeldGroups::Offer(double score, std::span<const Correspondence> list, std::span<const std::uint16_t> members,
                       tagST_HISTMAP (&groups)[kHeldGroups]) {
    if (score <= 0.0) return;
    int at = 0;
    while (at < count && scores[at] >= score) ++at;
    if (at == kHeldGroups) return;
    const int last = std::min(count, kHeldGroups - 1);
    for (int k = last; k > at; --k) {
        scores[k] = scores[k - 1];
        groups[k] = groups[k - 1];
    }
    scores[at] = score;
    CopyGroup(list, members, groups[at]);
    count = std::min(count + 1, kHeldGroups);
}

}  // namespace ridgematch::geomap
