// The candidate list and the minutia list of one extraction. Coordinates are image
// pixels; directions of candidates are in 240ths of a turn, final directions and
// minutia directions in 256ths, both measured from +x toward +y.
#pragma once

#include <cstdint>

namespace ridgematch {

enum MinutiaKind : std::uint8_t { kEnding = 1, kBifurcation = 2 };

// Direction values that mean "none".
inline constexpr int kNoDirection240 = 255;
inline constexpr int kNoDirection256 = 65535;

struct tagFCPoint {
    std::int16_t x;
    std::int16_t y;
    std::uint8_t kind;
    std::uint8_t direction;       // 240ths; 255 marks a removed candidate
    std::uint8_t finalDirection;  // 256ths
    std::uint8_t spare;
};

inline constexpr int kMaxCandidates = 250;

struct tagFCPointArr {
    std::int32_t count;
    tagFCPoint points[kMaxCandidates];
};

struct tagFCMinutia {
    std::int16_t x;
    std::int16_t y;
    std::uint8_t kind;
    std::uint8_t direction;  // 256ths
    std::uint8_t spare[2];
};

inline constexpr int kMaxListedMinutiae = 100;
inline constexpr std::uint16_t kMinutiaListFormat = 3;

struct tagFCMinutiae {
    std::uint16_t format;  // 3 once the list is complete
    std::int16_t count;
    tagFCMinutia minutiae[kMaxListedMinutiae];
    std::uint8_t quality;
};

}  // namespace ridgematch
