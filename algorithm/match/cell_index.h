// Index of directed bars by the sectors of their two relative angles, so that a
// bar's possible partners are found in one cell. A bar is listed in every cell
// its angles reach within the tolerance; cells keep the bars' order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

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

// The cells that the angles of a segment's two directed bars reach within
// +-tolerance, as keys cell * steps + step: lanes 0..3 the bar's, 4..7 its
// reverse's. The bar (firstRel, secondRel) reaches (a1, b1), and the cells with
// the sector a2 or b2 when the window around an angle crosses a sector border;
// its reverse, which sees the angles the other way round, reaches the mirrored
// cells. A cell that would repeat one of these names `spare` instead, so that
// every bar has four keys and neither pass over the bars branches on where the
// windows fall.
inline Lanes16 ReachedCellKeys(int firstRel, int secondRel, int tolerance, int steps, int step, int spare) {
    const Lanes16 angles = {static_cast<std::int16_t>(firstRel), static_cast<std::int16_t>(firstRel),
                            static_cast<std::int16_t>(secondRel), static_cast<std::int16_t>(secondRel)};
    const auto t = static_cast<std::int16_t>(tolerance);
    // a1, a2, b1, b2 in lanes 0..3.
    const Lanes16 sectors =
        ((angles + Lanes16{static_cast<std::int16_t>(-t), t, static_cast<std::int16_t>(-t), t}) & 255) >> 5;
    const Lanes16 firsts = Shuffle<0, 1, 0, 1, 2, 2, 3, 3>(sectors);
    const Lanes16 seconds = Shuffle<2, 2, 3, 3, 0, 1, 0, 1>(sectors);
    // Lanes that take a2 (b2) repeat another when a2 is a1 (b2 is b1).
    const Lanes16 same = sectors == Shuffle<1, 0, 3, 2, 4, 5, 6, 7>(sectors);
    const Lanes16 takesA2 = {0, -1, 0, -1, 0, -1, 0, -1}, takesB2 = {0, 0, -1, -1, 0, 0, -1, -1};
    const Lanes16 repeats =
        (takesA2 & Shuffle<0, 0, 0, 0, 0, 0, 0, 0>(same)) | (takesB2 & Shuffle<2, 2, 2, 2, 2, 2, 2, 2>(same));
    const Lanes16 cells = Select(repeats, Splat(spare), firsts * 8 + seconds);
    return cells * Splat(steps) + Splat(step);
}

}  // namespace detail

// Fills `index` from `bars` (anything with length, firstRel and secondRel, at
// most a quarter of the index's capacity), counting first and placing second so
// that each cell lists its bars in array order. Entries 2k and 2k + 1 must be
// the two directions of one segment: one length, the relative angles swapped.
// Within a cell the bars are also counted by step, stepOf(bar) in 0 .. Steps - 1,
// which must not decrease along `bars`: stepStarts[cell][s] receives the index
// position of the cell's first bar of step s or later, stepStarts[cell][Steps]
// the cell's end.
template <int Steps, class Bar, std::size_t Capacity, class StepOf>
void BuildCellIndex(std::span<const Bar> bars, int tolerance, StepOf stepOf, CellIndex<Capacity> &index,
                    std::uint16_t (&stepStarts)[kCellCount][Steps + 1]) {
    // The repeats go to a spare cell behind the real ones: four keys per bar
    // fill at most the whole capacity, and the spare cell is never read.
    constexpr int kSpare = kCellCount;
    constexpr int kKeys = (kCellCount + 1) * Steps;
    const std::size_t paired = bars.size() & ~std::size_t{1};  // a lone last entry has no reverse: left out
    std::uint16_t keys[Capacity];                              // four per bar
    std::uint32_t next[kKeys] = {};
    for (std::size_t i = 0; i < paired; i += 2) {
        const Bar &bar = bars[i];
        const Lanes16 segment =
            detail::ReachedCellKeys(bar.firstRel, bar.secondRel, tolerance, Steps, stepOf(bar), kSpare);
        Store(keys + 4 * i, segment);
        for (int k = 0; k < 2 * 4; ++k) ++next[keys[4 * i + k]];
    }
    // Counts to the position of each key's first bar.
    std::uint32_t at = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
        index.start[cell] = static_cast<std::uint16_t>(at);
        for (int step = 0; step < Steps; ++step) {
            stepStarts[cell][step] = static_cast<std::uint16_t>(at);
            at += std::exchange(next[cell * Steps + step], at);
        }
        stepStarts[cell][Steps] = static_cast<std::uint16_t>(at);
        index.count[cell] = at - index.start[cell];
    }
    const std::uint32_t end = at;
    for (int step = 0; step < Steps; ++step) at += std::exchange(next[kSpare * Steps + step], at);
    for (std::size_t i = 0; i < paired; ++i) {
        // Read once: the byte stores into the index may alias the bar.
        const auto length = static_cast<std::uint8_t>(bars[i].length);
        const auto firstRel = static_cast<std::uint8_t>(bars[i].firstRel);
        const auto secondRel = static_cast<std::uint8_t>(bars[i].secondRel);
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t to = next[keys[4 * i + k]]++;
            index.refs[to] = static_cast<std::uint16_t>(i);
            index.length[to] = length;
            index.firstRel[to] = firstRel;
            index.secondRel[to] = secondRel;
        }
    }
    // Defined values behind the last cell, for the lanes that read past it.
    for (std::uint32_t to = end; to < end + kLanes; ++to)
        index.length[to] = index.firstRel[to] = index.secondRel[to] = 0;
}

// The same without steps.
template <class Bar, std::size_t Capacity>
void BuildCellIndex(std::span<const Bar> bars, int tolerance, CellIndex<Capacity> &index) {
    std::uint16_t cellEnds[kCellCount][2];
    BuildCellIndex<1>(
        bars, tolerance, [](const Bar &) { return 0; }, index, cellEnds);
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
    // The template's relative angles shifted by half a turn, so that the masked
    // difference less half a turn is the signed one (-128..127); its magnitude is
    // the folded difference, and where the bars are alike it is within the rule's
    // angle gap, so it equals SignedAngleDiff there.
    const Lanes16 tLength = Splat(length), tFirst = Splat(firstRel + 128), tSecond = Splat(secondRel + 128);
    const Lanes16 last = Splat(end);
    Lanes16 position = Splat(begin) + kLaneIndex;
    for (int at = begin; at < end; at += kLanes, position += kLanes) {
        const Lanes16 dl = Abs(LoadBytes(index.length + at) - tLength);
        const Lanes16 dA = ((tFirst - LoadBytes(index.firstRel + at)) & 255) - 128;
        const Lanes16 dB = ((tSecond - LoadBytes(index.secondRel + at)) & 255) - 128;
        const Lanes16 a = Abs(dA), b = Abs(dB);
        const Lanes16 sim = Splat(rule.base) - Splat(rule.perLength) * dl - Splat(rule.perAngle) * (a + b);
        // The length and both angles within their gaps in one test: the length gap
        // is first brought onto the angles' scale.
        const Lanes16 widest = Max(dl - Splat(rule.maxLengthGap - rule.maxAngleGap), Max(a, b));
        const Lanes16 alike = (widest <= Splat(rule.maxAngleGap)) & (sim > Splat(rule.above)) & (position < last);
        for (std::uint32_t bits = LaneBits(alike); bits != 0; bits &= bits - 1) {
            const int lane = std::countr_zero(bits);
            visit(index.refs[at + lane], static_cast<int>(sim[lane]), static_cast<int>(dA[lane]),
                  static_cast<int>(dB[lane]));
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
