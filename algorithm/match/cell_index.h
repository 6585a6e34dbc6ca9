// Index of directed bars by the sectors of their two relative angles, so that a
// bar's possible partners are found in one cell. A bar is listed in every cell
// its angles reach within the tolerance; cells keep the bars' order.
#pragma once

#include <cstdint>
#include <span>

namespace ridgematch {

inline constexpr int kCellCount = 64;

// Cell of a pair of relative angles: 8 sectors of 32 steps for each.
constexpr int CellOf(int firstRel, int secondRel) { return (firstRel >> 5) * 8 + (secondRel >> 5); }

template <std::size_t Capacity>
struct CellIndex {
    std::uint16_t refs[Capacity];
    std::uint16_t start[kCellCount];
    std::uint32_t count[kCellCount];

    std::span<const std::uint16_t> Cell(int cell) const { return {refs + start[cell], count[cell]}; }
};

namespace detail {

// Calls visit(cell) for each cell that the angles reach within +-tolerance.
template <class Visit>
void ForEachReachedCell(int firstRel, int secondRel, int tolerance, Visit visit) {
    const int a1 = ((firstRel - tolerance) & 255) >> 5, a2 = ((firstRel + tolerance) & 255) >> 5;
    const int b1 = ((secondRel - tolerance) & 255) >> 5, b2 = ((secondRel + tolerance) & 255) >> 5;
    visit(a1 * 8 + b1);
    if (a2 != a1) visit(a2 * 8 + b1);
    if (b2 != b1) visit(a1 * 8 + b2);
    if (a2 != a1 && b2 != b1) visit(a2 * 8 + b2);
}

}  // namespace detail

// Fills `index` from `bars` (anything with firstRel and secondRel), counting
// first and placing second so that each cell lists its bars in array order.
template <class Bar, std::size_t Capacity>
void BuildCellIndex(std::span<const Bar> bars, int tolerance, CellIndex<Capacity> &index) {
    std::uint32_t filled[kCellCount] = {};
    for (const Bar &bar : bars)
        detail::ForEachReachedCell(bar.firstRel, bar.secondRel, tolerance, [&](int cell) { ++filled[cell]; });
    std::uint32_t next = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
        index.start[cell] = static_cast<std::uint16_t>(next);
        index.count[cell] = filled[cell];
        next += filled[cell];
        filled[cell] = 0;
    }
    for (std::size_t i = 0; i < bars.size(); ++i)
        detail::ForEachReachedCell(bars[i].firstRel, bars[i].secondRel, tolerance, [&](int cell) {
            index.refs[index.start[cell] + filled[cell]++] = static_cast<std::uint16_t>(i);
        });
}

}  // namespace ridgematch
