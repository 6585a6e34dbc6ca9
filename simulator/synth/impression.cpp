/*
 * Renders an impression by going over the sensor's pixels and looking each one up in the finger's
 * master print. Contact is set up first, because placement and skin condition both take values
 * from it. A coarse lattice then holds finger position and contact strength, and each pixel is
 * interpolated from it, inked by the skin and shaded by the sensor look, which finally turns the
 * whole float image into grey values.
 */
#include "impression.h"

#include <algorithm>
#include <vector>

#include "contact.h"
#include "det_math.h"
#include "fpsynth.h"
#include "placement.h"
#include "sensor_look.h"
#include "skin_condition.h"

namespace fpsynth {
namespace {

// Placement, distortion and contact change slowly over the image: they are
// worked out on a coarse lattice and interpolated in between.
constexpr int kLatticeStep = 4;
// One node more than the last pixel's cell, so that interpolation has a right neighbour: for 256
// columns, 255 / 4 + 2 = 65 nodes, the last at column 256.
constexpr int kLatticeColumns = (kSensorWidth - 1) / kLatticeStep + 2;
constexpr int kLatticeRows = (kSensorHeight - 1) / kLatticeStep + 2;

// Finger coordinates and contact strength at the lattice nodes.
struct LatticeNode {
    float x, y, contact;
};

std::vector<LatticeNode> MapLattice(const SensorToFinger &toFinger, const Contact &contact) {
    std::vector<LatticeNode> lattice(static_cast<std::size_t>(kLatticeColumns) * kLatticeRows);
    for (int j = 0; j < kLatticeRows; ++j) {
        for (int i = 0; i < kLatticeColumns; ++i) {
            // Contact is looked up at the finger position and not at the sensor position, so the
            // contact area moves with the finger.
            const Point p = toFinger(i * kLatticeStep, j * kLatticeStep);
            lattice[static_cast<std::size_t>(j) * kLatticeColumns + i] = {
                static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(contact.At(p.x, p.y))};
        }
    }
    return lattice;
}

LatticeNode Interpolate(const std::vector<LatticeNode> &lattice, int column, int row) {
    const int i = column / kLatticeStep, j = row / kLatticeStep;
    const float fx = static_cast<float>(column - i * kLatticeStep) / kLatticeStep;
    const float fy = static_cast<float>(row - j * kLatticeStep) / kLatticeStep;
    // Upper left node of the pixel's cell, with c the node below it. Column 255 falls in cell 63
    // with fx = 0.75 and reads nodes 63 and 64, which the lattice size allows for.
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

}  // namespace

imagefile::GreyImage RenderImpression(const MasterPrint &master, std::uint32_t impression) {
    const std::uint64_t seed = master.seed;
    const std::uint32_t finger = master.finger;
    const Contact contact(master, impression);
    const SensorToFinger toFinger(DrawPlacement(master.habits, contact.Top(), seed, finger, impression), seed, finger,
                                  impression);
    const SkinCondition skin(master.habits, contact.Pressure(), seed, finger, impression);
    SensorLook look(seed, finger, impression);

    const std::vector<LatticeNode> lattice = MapLattice(toFinger, contact);
    std::vector<float> shaded(static_cast<std::size_t>(kSensorWidth) * kSensorHeight);
    for (int row = 0; row < kSensorHeight; ++row) {
        for (int column = 0; column < kSensorWidth; ++column) {
            const LatticeNode at = Interpolate(lattice, column, row);
            shaded[static_cast<std::size_t>(row) * kSensorWidth + column] =
                look.Shade(column, row, skin.Ink(master, at.x, at.y, at.contact));
        }
    }
    return look.Finish(std::move(shaded));
}

imagefile::GreyImage RenderImpression(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression) {
    // The temporary master lives until the full expression ends, so the reference stays valid for
    // the whole rendering.
    return RenderImpression(MakeMaster(seed, finger), impression);
}

}  // namespace fpsynth
