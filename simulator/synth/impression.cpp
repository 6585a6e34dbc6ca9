#include "impression.h"

#include "fpsynth.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "contact.h"
#include "det_math.h"
#include "placement.h"
#include "random.h"
#include "smooth_noise.h"

namespace fpsynth {
namespace {

using detmath::Clamp;
using detmath::SmoothStep;

// Placement, distortion and contact change slowly over the image: they are
// worked out on a coarse lattice and interpolated in between.
constexpr int kLatticeStep = 4;
constexpr int kLatticeColumns = (kSensorWidth - 1) / kLatticeStep + 2;
constexpr int kLatticeRows = (kSensorHeight - 1) / kLatticeStep + 2;
constexpr double kExtent = 300.0;
// The ridge field's border, where the grown pattern stops, is hidden by letting
// the contact fade out over this many pixels before it.
constexpr double kFieldFade = 24.0;
// Depth of the skin's texture against a ridge's height of about 1.
constexpr double kTexture = 0.35;

// The state of the skin in this impression.
struct Skin {
    double thickness;  // shifts the ridge threshold: > 0 thick (pressed, moist) ridges
    double dryness;    // 0 .. 1: how much dry skin breaks ridges into pieces
};

// The sensor's rendering of this impression.
struct Look {
    double background;  // grey of the empty platen
    double ridge;       // grey of a ridge in full contact
    double noise;       // deviation of the per-pixel noise, grey levels
};

Skin DrawSkin(Random &random, double pressure) {
    Skin skin;
    skin.thickness = Clamp(0.3 * (pressure - 1.0) + random.Normal(0.12, 0.3), -0.4, 0.4);
    skin.dryness = random.Uniform() < 0.6 ? random.Uniform(0.0, 0.25) : random.Uniform(0.25, 0.8);
    return skin;
}

Look DrawLook(Random &random) {
    Look look;
    look.background = random.Uniform(195.0, 248.0);
    look.ridge = random.Uniform(10.0, 60.0);
    look.noise = random.Uniform(2.0, 6.0);
    return look;
}

// Finger coordinates and contact strength at the lattice nodes.
struct LatticeNode {
    float x, y, contact;
};

double FieldMargin(const MasterPrint &master, const Point &p) {
    const double left = p.x - master.left, right = master.left + master.width - 1 - p.x;
    const double top = p.y - master.top, bottom = master.top + master.height - 1 - p.y;
    return std::min(std::min(left, right), std::min(top, bottom));
}

std::vector<LatticeNode> MapLattice(const MasterPrint &master, const SensorToFinger &toFinger, const Contact &contact) {
    std::vector<LatticeNode> lattice(static_cast<std::size_t>(kLatticeColumns) * kLatticeRows);
    for (int j = 0; j < kLatticeRows; ++j) {
        for (int i = 0; i < kLatticeColumns; ++i) {
            const Point p = toFinger(i * kLatticeStep, j * kLatticeStep);
            const double strength = std::min(contact.At(p.x, p.y), FieldMargin(master, p) / kFieldFade);
            lattice[static_cast<std::size_t>(j) * kLatticeColumns + i] = {
                static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(strength)};
        }
    }
    return lattice;
}

LatticeNode Interpolate(const std::vector<LatticeNode> &lattice, int column, int row) {
    const int i = column / kLatticeStep, j = row / kLatticeStep;
    const float fx = static_cast<float>(column - i * kLatticeStep) / kLatticeStep;
    const float fy = static_cast<float>(row - j * kLatticeStep) / kLatticeStep;
    const LatticeNode *a = &lattice[static_cast<std::size_t>(j) * kLatticeColumns + i];
    const LatticeNode *c = a + kLatticeColumns;
    auto mix = [fx, fy](float v00, float v10, float v01, float v11) {
        const float top = v00 + (v10 - v00) * fx;
        const float bottom = v01 + (v11 - v01) * fx;
        return top + (bottom - top) * fy;
    };
    return {mix(a[0].x, a[1].x, c[0].x, c[1].x), mix(a[0].y, a[1].y, c[0].y, c[1].y),
            mix(a[0].contact, a[1].contact, c[0].contact, c[1].contact)};
}

// Three-tap binomial blur along rows and columns: the optics' soft focus.
void Blur(std::vector<float> &image) {
    std::vector<float> tmp(image.size());
    for (int y = 0; y < kSensorHeight; ++y) {
        const float *s = &image[static_cast<std::size_t>(y) * kSensorWidth];
        float *d = &tmp[static_cast<std::size_t>(y) * kSensorWidth];
        for (int x = 0; x < kSensorWidth; ++x) {
            const float left = s[x > 0 ? x - 1 : x], right = s[x + 1 < kSensorWidth ? x + 1 : x];
            d[x] = 0.25f * left + 0.5f * s[x] + 0.25f * right;
        }
    }
    for (int y = 0; y < kSensorHeight; ++y) {
        const float *up = &tmp[static_cast<std::size_t>(y > 0 ? y - 1 : y) * kSensorWidth];
        const float *mid = &tmp[static_cast<std::size_t>(y) * kSensorWidth];
        const float *down = &tmp[static_cast<std::size_t>(y + 1 < kSensorHeight ? y + 1 : y) * kSensorWidth];
        float *d = &image[static_cast<std::size_t>(y) * kSensorWidth];
        for (int x = 0; x < kSensorWidth; ++x) d[x] = 0.25f * up[x] + 0.5f * mid[x] + 0.25f * down[x];
    }
}

// An approximately normal deviate from four uniforms: cheap, and plenty for noise.
float NoiseSample(Random &random) {
    const double sum = random.Uniform() + random.Uniform() + random.Uniform() + random.Uniform();
    return static_cast<float>((sum - 2.0) * 1.7320508075688772);
}

}  // namespace

imagefile::GreyImage RenderImpression(const MasterPrint &master, std::uint32_t impression) {
    const std::uint64_t seed = master.seed;
    const std::uint32_t finger = master.finger;
    const Placement placement = DrawPlacement(seed, finger, impression);
    const SensorToFinger toFinger(placement, seed, finger, impression);
    const Contact contact(master.shape, seed, finger, impression);
    Random skinRandom(seed, finger, impression, Stream::Skin);
    const Skin skin = DrawSkin(skinRandom, contact.Pressure());
    const Look look = DrawLook(skinRandom);
    // The skin's own fine texture (pores, uneven ridge edges) is the finger's and
    // the same in every impression; dry patches differ from one to the next.
    Random textureRandom(seed, finger, 0, Stream::Skin);
    const SmoothNoise texture(textureRandom, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, 3.0);
    Random noiseRandom(seed, finger, impression * 4, Stream::SensorNoise);
    const SmoothNoise speckle(noiseRandom, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, 3.5);
    const SmoothNoise shading(noiseRandom, 0.0, 0.0, kSensorWidth, kSensorHeight, 90.0);
    const SmoothNoise contrast(noiseRandom, -kExtent, -kExtent, 2 * kExtent, 2 * kExtent, 40.0);

    const std::vector<LatticeNode> lattice = MapLattice(master, toFinger, contact);
    std::vector<float> grey(static_cast<std::size_t>(kSensorWidth) * kSensorHeight);
    for (int row = 0; row < kSensorHeight; ++row) {
        for (int column = 0; column < kSensorWidth; ++column) {
            const LatticeNode at = Interpolate(lattice, column, row);
            const double background = look.background + 6.0 * shading.At(column, row);
            double ink = 0.0;
            if (at.contact > 0.0f) {
                // Ridges thin out and break up towards the rim of the contact area.
                const double rim = 1.0 - SmoothStep(0.0, 0.14, at.contact);
                const double level = master.RidgeAt(at.x, at.y) + skin.thickness + kTexture * texture.At(at.x, at.y) -
                                     1.1 * rim;
                ink = SmoothStep(-0.35, 0.35, level);
                const double breaks = SmoothStep(0.15, 0.65, speckle.At(at.x, at.y));
                ink *= 1.0 - skin.dryness * breaks;
                ink *= 0.85 + 0.15 * contrast.At(at.x, at.y);
            }
            grey[static_cast<std::size_t>(row) * kSensorWidth + column] =
                static_cast<float>(background - ink * (background - look.ridge));
        }
    }
    Blur(grey);

    imagefile::GreyImage image{kSensorWidth, kSensorHeight, std::vector<std::uint8_t>(grey.size())};
    const float noise = static_cast<float>(look.noise);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const float v = grey[i] + noise * NoiseSample(noiseRandom);
        image.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5f), 0.0f, 255.0f));
    }
    return image;
}

imagefile::GreyImage RenderImpression(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression) {
    return RenderImpression(MakeMaster(seed, finger), impression);
}

}  // namespace fpsynth
