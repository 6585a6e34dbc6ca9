// Feature records as the integration functions make and compare them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "integration/library_state.h"
#include "ridgematch.h"

namespace fingerio::integration {

using FeatureRecord = std::array<std::uint8_t, FP_FEATURE_SIZE>;

// Finger code of captures that do not name a finger.
inline constexpr int kAnyFinger = 99;
// A score (0..100) above this is a match.
inline constexpr int kMatchScoreAbove = 60;
// Similarity two placements of one finger reach at least.
inline constexpr float kSameFinger = 0.6f;

// A finger code as the algorithm takes it (a byte): a code beyond a byte would wrap onto
// another finger's, so it becomes "any finger".
unsigned char FingerCodeByte(int code);

// Extracts the record of an image (scanner type 1) for a finger code; false when the
// algorithm reports a failure.
bool Extract(std::span<const std::uint8_t, FP_IMAGE_SIZE> image, int fingerCode, FeatureRecord &record);

int Quality(const FeatureRecord &record);

// The similarity of two records, or nothing when the comparison fails.
std::optional<float> Similarity(const std::uint8_t *query, const std::uint8_t *templet);

// trunc(1000 x similarity): the tenths of a per cent that a score of 0..100 is made of.
int Permille(float similarity);

}  // namespace fingerio::integration
