// The pattern class of a finger and its singular points. Positions are in finger
// coordinates: pixels at 500 dpi, origin at the centre of the fingertip's contact
// area, x to the right, y downwards (as in the image).
#pragma once

#include <cstdint>
#include <vector>

namespace fpsynth {

enum class PatternClass { Arch, TentedArch, LeftLoop, RightLoop, Whorl };

const char *PatternClassName(PatternClass kind);

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// A plain arch has no singular point; its ridges bend over a bump.
struct ArchShape {
    Point centre;          // where the ridges rise highest
    double amplitude = 0;  // rise of the most bent ridge, pixels
    double width = 0;      // horizontal spread of the bump, pixels
    double height = 0;     // vertical extent over which ridges are bent, pixels
};

struct FingerPattern {
    PatternClass kind = PatternClass::Arch;
    std::vector<Point> cores;
    std::vector<Point> deltas;
    ArchShape arch;  // used by plain arches only
    // Slant of the whole pattern against the finger's axis, radians; the cores and
    // deltas above are placed already turned by it.
    double slant = 0.0;
};

// Draws the class with its natural frequency (loops most, then whorls, few arches)
// and places cores and deltas the way they sit on real fingers.
FingerPattern ChoosePattern(std::uint64_t seed, std::uint32_t finger);

}  // namespace fpsynth
