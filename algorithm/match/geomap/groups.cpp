#include "match/geomap/groups.h"

#include <algorithm>

namespace ridgematch::geomap {

bool GroupSearch::Prepare(int n) {
    if (n > capacity_) {
        members_ = WorkBuffer<std::uint16_t>(n);
        stack_ = WorkBuffer<std::uint16_t>(n);
        blocked_ = WorkBuffer<std::uint64_t>(2 * ((n + 63) / 64));
        covered_ = WorkBuffer<std::uint8_t>(n);
        if (!members_ || !stack_ || !blocked_ || !covered_) {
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
    // Most lists fit one or two words of bits: rows of those lengths get loops
    // of a fixed count.
    switch (matrices.Words()) {
    case 1:
        Grow<1>(matrices, seed);
        break;
    case 2:
        Grow<2>(matrices, seed);
        break;
    default:
        Grow<0>(matrices, seed);
        break;
    }
    return GroupScore(matrices, list, Members());
}

template <int FixedWords>
void GroupSearch::Grow(const GroupMatrices &matrices, int seed) {
    const int words = FixedWords > 0 ? FixedWords : matrices.Words();
    // Members, and every entry in conflict with a member: a candidate may join
    // when it is in neither.
    std::uint64_t *inGroup = blocked_.data(), *conflicting = blocked_.data() + words;
    std::fill_n(blocked_.data(), 2 * words, 0);
    count_ = 0;
    auto join = [&](int i) {
        members_[count_++] = static_cast<std::uint16_t>(i);
        inGroup[i >> 6] |= std::uint64_t{1} << (i & 63);
        const auto conflicts = matrices.ConflictRow(i);
        for (int w = 0; w < words; ++w) conflicting[w] |= conflicts[w];
    };
    join(seed);
    ForEachBit(matrices.StrictRow(seed), join);
    int depth = 0;
    for (int m = count_ - 1; m >= 0; --m) {
        covered_[members_[m]] = 1;
        stack_[depth++] = members_[m];  // the seed ends on top
    }
    while (depth > 0) {
        const auto adjacent = matrices.AdjacentRow(stack_[--depth]);
        for (int w = 0; w < words; ++w) {
            // Adjacent entries in order; each one joining can exclude the later ones.
            for (std::uint64_t open = adjacent[w] & ~inGroup[w] & ~conflicting[w]; open != 0;
                 open &= ~inGroup[w] & ~conflicting[w]) {
                const int candidate = w * 64 + std::countr_zero(open);
                stack_[depth++] = static_cast<std::uint16_t>(candidate);
                join(candidate);
            }
        }
    }
}

double GroupScore(const GroupMatrices &matrices, std::span<const Correspondence> list,
                  std::span<const std::uint16_t> members) {
    // Four members' rows summed in one pass over the members, which reads each
    // member's index once for all four. The terms are whole numbers below 2^32,
    // so the double sum is exact in any order.
    constexpr std::size_t kRows = 4;
    double score = 0.0;
    std::size_t m = 0;
    for (; m + kRows <= members.size(); m += kRows) {
        const std::uint32_t *rows[kRows];
        for (std::size_t r = 0; r < kRows; ++r) rows[r] = matrices.CompatRow(members[m + r]);
        std::uint32_t compatibility[kRows] = {};  // the diagonal is 0
        for (const std::uint16_t j : members)
            for (std::size_t r = 0; r < kRows; ++r) compatibility[r] += rows[r][j];
        for (std::size_t r = 0; r < kRows; ++r)
            score += static_cast<double>(list[members[m + r]].weight * compatibility[r]);
    }
    for (; m < members.size(); ++m) {
        const std::uint32_t *row = matrices.CompatRow(members[m]);
        std::uint32_t compatibility = 0;
        for (const std::uint16_t j : members) compatibility += row[j];
        score += static_cast<double>(list[members[m]].weight * compatibility);
    }
    return score;
}

void CopyGroup(std::span<const Correspondence> from, tagST_HISTMAP &to) {
    std::copy(from.begin(), from.end(), to.entries);
    to.count = static_cast<std::uint32_t>(from.size());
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
        CopyGroup(groups[k - 1].Entries(), groups[k]);
    }
    scores[at] = score;
    CopyGroup(list, members, groups[at]);
    count = std::min(count + 1, kHeldGroups);
}

}  // namespace ridgematch::geomap
