// Arithmetic on directions in 256ths of a turn, shared by both matching stages.
#pragma once

namespace ridgematch {

// (a - b) modulo 256, as 0..255.
constexpr int AngleDiff(int a, int b) { return (a - b) & 255; }

// (a - b) modulo 256 mapped to -127..128.
constexpr int SignedAngleDiff(int a, int b) {
    const int d = AngleDiff(a, b);
    return d > 128 ? d - 256 : d;
}

// |a - b| folded onto 0..128: how far apart two directions are.
constexpr int FoldedAngleDiff(int a, int b) {
    const int d = AngleDiff(a, b);
    return d > 128 ? 256 - d : d;
}

// Whether FoldedAngleDiff(a, b) > limit, for limits below 128: shifted by the
// limit, the difference lands in 0 .. 2 * limit exactly when it is not.
constexpr bool FoldedAngleAbove(int a, int b, int limit) { return ((a - b + limit) & 255) > 2 * limit; }

}  // namespace ridgematch
