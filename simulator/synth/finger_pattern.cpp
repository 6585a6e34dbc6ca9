/*
 * Turns a seed and finger number into a pattern class with its cores and deltas, or into a bump
 * shape for a plain arch. The class is drawn from one random stream and the geometry from another.
 * Points are first laid out upright around a drawn core; the slant is drawn last and turns them
 * all about the first core. The order of the draws is part of the result, so reordering them
 * changes every finger grown from an existing seed.
 */
#include "finger_pattern.h"

#include <array>

#include "det_math.h"
#include "random.h"

namespace fpsynth {
namespace {

struct ClassShare {
    PatternClass kind;
    double share;
};

// Approximate shares of the classes among fingers of the general population.
constexpr std::array<ClassShare, 5> kClassShares{{
    {PatternClass::LeftLoop, 0.33},
    {PatternClass::RightLoop, 0.31},
    {PatternClass::Whorl, 0.28},
    {PatternClass::Arch, 0.04},
    {PatternClass::TentedArch, 0.04},
}};

// Walks the table, taking each share off u until what is left falls inside one. With u = 0.70:
// 0.70 - 0.33 = 0.37, then 0.37 - 0.31 = 0.06, which is below 0.28, so a whorl.
PatternClass DrawClass(Random &random) {
    double u = random.Uniform();
    for (const ClassShare &c : kClassShares) {
        if (u < c.share) return c.kind;
        u -= c.share;
    }
    // The shares add up to 1, so this is reached only when rounding in the subtractions leaves u
    // at or above the last share.
    return kClassShares.front().kind;
}

// Braces evaluate left to right, so x is drawn before y on every compiler; function arguments
// would give no such guarantee.
Point DrawCore(Random &random) { return {random.Normal(10.0, 25.0), random.Uniform(-45.0, 10.0)}; }

// Turns the singular points about the first core (or the arch's centre).
void Slant(FingerPattern &pattern) {
    // A copy, since the loop below overwrites the first core too. An arch has no points to move;
    // only the stored slant carries its turn.
    const Point centre = pattern.cores.empty() ? pattern.arch.centre : pattern.cores.front();
    const double c = detmath::Cos(pattern.slant), s = detmath::Sin(pattern.slant);
    for (auto *points : {&pattern.cores, &pattern.deltas}) {
        for (Point &p : *points) {
            const double dx = p.x - centre.x, dy = p.y - centre.y;
            // With y downwards a positive slant turns clockwise in the image: at 0.2 radians a
            // delta 100 pixels straight below the core moves to about (-20, 98) from it.
            p = {centre.x + c * dx - s * dy, centre.y + s * dx + c * dy};
        }
    }
}

}  // namespace

const char *PatternClassName(PatternClass kind) {
    switch (kind) {
    case PatternClass::Arch:
        return "arch";
    case PatternClass::TentedArch:
        return "tented arch";
    case PatternClass::LeftLoop:
        return "left loop";
    case PatternClass::RightLoop:
        return "right loop";
    case PatternClass::Whorl:
        return "whorl";
    }
    return "unknown";
}

FingerPattern ChoosePattern(std::uint64_t seed, std::uint32_t finger) {
    Random classRandom(seed, finger, 0, Stream::FingerClass);
    Random random(seed, finger, 0, Stream::SingularPoints);
    FingerPattern pattern;
    pattern.kind = DrawClass(classRandom);
    switch (pattern.kind) {
    case PatternClass::Arch:
        pattern.arch = {{random.Normal(10.0, 25.0), random.Uniform(-10.0, 40.0)},
                        random.Uniform(25.0, 55.0),
                        random.Uniform(40.0, 70.0),
                        random.Uniform(70.0, 120.0)};
        break;
    case PatternClass::TentedArch: {
        const Point core = DrawCore(random);
        pattern.cores.push_back(core);
        pattern.deltas.push_back({core.x + random.Normal(4.0, 8.0), core.y + random.Uniform(30.0, 55.0)});
        break;
    }
    case PatternClass::LeftLoop:
    case PatternClass::RightLoop: {
        // The delta lies on the side away from which the loop opens.
        const double side = pattern.kind == PatternClass::LeftLoop ? 1.0 : -1.0;
        const Point core = DrawCore(random);
        pattern.cores.push_back(core);
        pattern.deltas.push_back({core.x + side * random.Uniform(45.0, 110.0), core.y + random.Uniform(60.0, 130.0)});
        break;
    }
    case PatternClass::Whorl: {
        const Point centre = DrawCore(random);
        // Two cores a little apart: concentric rings when close, a spiral when
        // further apart, a double loop when several ridges lie between them.
        const double spread = random.Uniform() < 0.25 ? random.Uniform(22.0, 36.0) : random.Uniform(5.0, 22.0);
        // The cores get opposite offsets, so they lie twice (dx, dy) apart. As dy is at least 0.4
        // * spread, the first core is the upper one before slanting, and it becomes the pivot in
        // Slant.
        const double dx = random.Normal(0.5, 1.0) * spread;
        const double dy = random.Uniform(0.4, 1.0) * spread;
        pattern.cores.push_back({centre.x - dx, centre.y - dy});
        pattern.cores.push_back({centre.x + dx, centre.y + dy});
        // Shared by both deltas, so that they lie at a similar height and differ only by their own
        // small draws.
        const double below = random.Uniform(70.0, 110.0);
        pattern.deltas.push_back({centre.x - random.Uniform(70.0, 105.0), centre.y + below + random.Normal(8.0, 20.0)});
        pattern.deltas.push_back({centre.x + random.Uniform(70.0, 105.0), centre.y + below + random.Normal(8.0, 20.0)});
        break;
    }
    }
    pattern.slant = random.Normal(0.2, 0.45);
    Slant(pattern);
    return pattern;
}

}  // namespace fpsynth
