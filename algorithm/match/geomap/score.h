// From a group score to the stage-two score.
#pragma once

namespace ridgematch::geomap {

inline constexpr int kMaxRaw = 1879048192;

// floor(score / 16 + 0.5), capped.
int RawScore(double groupScore);

// The raw value scaled for the minutia counts of both prints (counts above 10
// count against it): floor(sqrt(num * raw / den) * 640 / 1024 + 0.5).
int NormaliseRaw(int raw, int templateCount, int queryCount);

}  // namespace ridgematch::geomap
