// Which correspondences can hold together: a weighted compatibility between two
// correspondences whose segments agree closely, a conflict where they cannot
// both be right, and for each correspondence the compatible ones that no third
// correspondence contradicts.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "match/geomap/geometry.h"
#include "match/geomap/map_work.h"
#include "match/geomap/tolerance_tables.h"
#include "record/memory.h"

namespace ridgematch::geomap {

// Calls f(index) for every set bit of a row, in ascending order.
template <class F>
void ForEachBit(std::span<const std::uint64_t> row, F f) {
    for (std::size_t w = 0; w < row.size(); ++w)
        for (std::uint64_t bits = row[w]; bits != 0; bits &= bits - 1)
            f(static_cast<int>(w * 64 + std::countr_zero(bits)));
}

inline void SetBit(std::span<std::uint64_t> row, int i) { row[i >> 6] |= std::uint64_t{1} << (i & 63); }
inline void ClearBit(std::span<std::uint64_t> row, int i) { row[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }

// The compatibility weights and the conflict, adjacency (compatible) and strict
// relations over a list of n correspondences. The buffers grow when a longer list
// comes.
class GroupMatrices {
public:
    // Sizes the matrices for n correspondences; false when memory runs out. The
    // adjacency and strict relations are cleared; the conflicts are left to
    // AllignB, which writes them all; of the compatibility weights only the
    // diagonal is cleared: AllignB writes every pair that is not an early
    // conflict, which is every pair a group search can put together (its members
    // never conflict).
    bool Prepare(int n);

    // Marks every pair, the diagonal included, as a conflict.
    void FillConflicts();

    // Clears all compatibility weights, for scoring a list whose entries may
    // conflict.
    void ClearCompatibility();

    int Size() const { return n_; }
    int Words() const { return words_; }
    std::uint32_t &Compat(int i, int j) { return compat_[static_cast<std::size_t>(i) * n_ + j]; }
    std::uint32_t Compat(int i, int j) const { return compat_[static_cast<std::size_t>(i) * n_ + j]; }
    std::uint32_t *CompatRow(int i) { return compat_.data() + static_cast<std::size_t>(i) * n_; }
    const std::uint32_t *CompatRow(int i) const { return compat_.data() + static_cast<std::size_t>(i) * n_; }
    std::span<std::uint64_t> ConflictRow(int i) { return Row(conflict_, i); }
    std::span<std::uint64_t> AdjacentRow(int i) { return Row(adjacent_, i); }
    std::span<std::uint64_t> StrictRow(int i) { return Row(strict_, i); }
    std::span<const std::uint64_t> ConflictRow(int i) const { return Row(conflict_, i); }
    std::span<const std::uint64_t> AdjacentRow(int i) const { return Row(adjacent_, i); }
    std::span<const std::uint64_t> StrictRow(int i) const { return Row(strict_, i); }

    // Whether entry i is compatible with no other.
    bool Isolated(int i) const {
        for (const std::uint64_t bits : AdjacentRow(i))
            if (bits != 0) return false;
        return true;
    }

private:
    std::span<std::uint64_t> Row(const WorkBuffer<std::uint64_t> &bits, int i) const {
        return {bits.data() + static_cast<std::size_t>(i) * words_, static_cast<std::size_t>(words_)};
    }

    int n_ = 0, words_ = 0, capacity_ = 0;
    WorkBuffer<std::uint32_t> compat_{0};
    WorkBuffer<std::uint64_t> conflict_{0}, adjacent_{0}, strict_{0};
};

// Compatibility weights, conflicts and adjacency of every two correspondences of
// `list`.
int AllignB(const tagST_QueryGeoInfo &query, const tagST_TempleGeoInfo &templ, std::span<const Correspondence> list,
            GroupMatrices &matrices, const GeoMapTables &tables);

// Strict relations from the adjacency and conflicts.
int BuildIdx(GroupMatrices &matrices);

}  // namespace ridgematch::geomap
