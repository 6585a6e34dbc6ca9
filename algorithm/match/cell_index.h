// Index of directed bars by the sectors of their two relative angles, so that a
// bar's possible partners are found in one cell. A bar is listed in every cell
// its angles reach within the tolerance; cells keep the bars' order.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

#include "match/angles.h"
#include "match/lanes.h"

namespace ridgematch {

inline constexpr int kCellCount = 64;

// Cell of a pair of relative angles: 8 sectors of 32 steps for each.
constexpr int CellOf(int firstRel, int secondRel) { return (firstRel >> 5) * 8 + (secondRel >> 5); }

// Besides the bar references, every entry keeps the bar's shape (length and
// relative angles, each below 256) beside those of the other entries of its
// cell, so that a cell is compared with a template bar eight entries at a time.
template <std::size_t Capacity>
struct CellIndex {
    std::uint16_t refs[Capacity];
    std::uint8_t length[Capacity + kLanes];  // a cell's last lanes may read past the filled entries
    std::uint8_t firstRel[Capacity + kLanes];
    std::uint8_t secondRel[Capacity + kLanes];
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

// Fills `index` from `bars` (anything with length, firstRel and secondRel),
// counting first and placing second so that each cell lists its bars in array
// order.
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
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar &bar = bars[i];
        detail::ForEachReachedCell(bar.firstRel, bar.secondRel, tolerance, [&](int cell) {
            const std::uint32_t at = index.start[cell] + filled[cell]++;
            index.refs[at] = static_cast<std::uint16_t>(i);
            index.length[at] = static_cast<std::uint8_t>(bar.length);
            index.firstRel[at] = static_cast<std::uint8_t>(bar.firstRel);
            index.secondRel[at] = static_cast<std::uint8_t>(bar.secondRel);
        });
    }
    // Defined values behind the last cell, for the lanes that read past it.
    for (std::uint32_t at = next; at < next + kLanes; ++at) index.length[at] = index.firstRel[at] = index.secondRel[at] = 0;
}

// When a template bar and a query bar count as alike: lengths at most
// maxLengthGap apart, both relative angles at most maxAngleGap apart, and the
// similarity base - perLength * |dL| - perAngle * (|dA| + |dB|) above `above`.
struct BarShapeRule {
    int maxLengthGap, maxAngleGap;
    int base, perLength, perAngle;
    int above;
};

// Calls visit(queryBar, sim, dA, dB) for every bar at positions begin .. end - 1
// of the index (a cell or part of one) alike to a template bar of the given
// shape, in index order. dA and dB are the signed differences, template minus
// query, of the first and of the second relative angles.
template <std::size_t Capacity, class Visit>
void ForEachAlikeBar(const CellIndex<Capacity> &index, int begin, int end, int length, int firstRel, int secondRel,
                     const BarShapeRule &rule, Visit visit) {
    const Lanes16 tLength = Splat(length), tFirst = Splat(firstRel), tSecond = Splat(secondRel);
    for (int at = begin; at < end; at += kLanes) {
        const Lanes16 qFirst = LoadBytes(index.firstRel + at), qSecond = LoadBytes(index.secondRel + at);
        const Lanes16 dl = Abs(LoadBytes(index.length + at) - tLength);
        const Lanes16 a = FoldedAngleDiff(tFirst, qFirst), b = FoldedAngleDiff(tSecond, qSecond);
        const Lanes16 sim = Splat(rule.base) - Splat(rule.perLength) * dl - Splat(rule.perAngle) * (a + b);
        const Lanes16 maxAngle = Splat(rule.maxAngleGap);
        const Lanes16 alike = (dl <= Splat(rule.maxLengthGap)) & (a <= maxAngle) & (b <= maxAngle) &
                              (sim > Splat(rule.above)) & (kLaneIndex < Splat(end - at));
        for (std::uint32_t bits = LaneBits(alike); bits != 0; bits &= bits - 1) {
            const int lane = std::countr_zero(bits);
            visit(index.refs[at + lane], static_cast<int>(sim[lane]), SignedAngleDiff(firstRel, qFirst[lane]),
                  SignedAngleDiff(secondRel, qSecond[lane]));
        }
    }
}

// The same over a whole cell.
template <std::size_t Capacity, class Visit>
void ForEachAlikeBar(const CellIndex<Capacity> &index, int cell, int length, int firstRel, int secondRel,
                     const BarShapeRule &rule, Visit visit) {
    const int begin = index.start[cell];
    ForEachAlikeBar(index, begin, begin + static_cast<int>(index.count[cell]), length, firstRel, secondRel, rule,
                    visit);
}

}  // namespace ridgematch
