// The state of the skin in one impression: firm or moist contact makes ridges
// thick and fills valleys in patches, light or dry contact makes them thin and broken; towards the rim of the contact
// area ridges fade out.
#pragma once

#include <cstdint>

#include "master_print.h"
#include "smooth_noise.h"

namespace fpsynth {

class SkinCondition {
public:
    SkinCondition(const FingerHabits &habits, double pressure, std::uint64_t seed, std::uint32_t finger,
                  std::uint32_t impression);

    // How much of the sensor a point of the finger darkens, 0 (none) to 1 (a
    // ridge in full contact), given the contact strength there.
    double Ink(const MasterPrint &master, double x, double y, double contact) const;

private:
    double thickness_;    // shifts the ridge threshold: > 0 thick ridges
    double softness_;     // width of the ridge edge, in ridge-value units
    double dryness_;      // 0 .. 1: how much dry patches break the ridges
    double wetness_;      // 0 .. 1: how much moist patches fill the valleys
    double fading_;       // 0 .. 1: how faint the faintest patches are
    double poreOpening_;  // how deep pores cut into the ridges, ridge-value units
    double strength_;     // darkness of a ridge in full contact, 0 .. 1
    SmoothNoise patches_;
    SmoothNoise evenness_;
    SmoothNoise wetPatches_;
};

}  // namespace fpsynth
