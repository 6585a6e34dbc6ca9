// Tolerance and class tables of the geometric map: how far the length and the
// two angle errors of a pair of correspondences may go before the pair is a
// conflict, depending on how long the segments are and on how the segment lies
// relative to the two minutia directions.
#pragma once

#include <cstdint>

namespace ridgematch::geomap {

inline constexpr int kLengthSums = 400;  // by Lq + Lt; larger sums use the last entry
inline constexpr int kNoClass = 16;
inline constexpr int kToleranceRows = 9;      // pair-table values 0..8
inline constexpr int kToleranceColumns = 45;  // shorter length / 4, for lengths below 180
inline constexpr int kClassLengthLimit = 180;

// No entry of the tolerances by length sum exceeds these: a pair whose errors do
// conflicts at any length.
inline constexpr int kWidestAngleTolerance = 34;
inline constexpr int kWidestLengthTolerance = 35;

struct GeoMapTables {
    std::uint8_t lengthTolerance[kLengthSums];
    std::uint8_t angleTolerance[kLengthSums];
    // Class of a pair of relative angles [template][query] about the axes 0 and
    // 128 (C1) or 64 and 192 (C2): 0 when they lie on opposite sides of their
    // axis, else how close the nearer lies to it (1..15), 16 for no class.
    std::uint8_t classC1[256][256];
    std::uint8_t classC2[256][256];
    // Row of the tolerance tables for two classes.
    std::uint8_t pairP1[kNoClass][kNoClass];
    std::uint8_t pairP2[kNoClass][kNoClass];
    std::uint8_t t1Angle[kToleranceRows][kToleranceColumns];
    std::uint8_t t1Length[kToleranceRows][kToleranceColumns];
    std::uint8_t t2Angle[kToleranceRows][kToleranceColumns];
    std::uint8_t t2Length[kToleranceRows][kToleranceColumns];
};

extern const GeoMapTables kGeoMapTables;

}  // namespace ridgematch::geomap
