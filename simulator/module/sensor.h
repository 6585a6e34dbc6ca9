// The virtual sensor: a finger that a test or a person places and lifts, or a script
// of placements. Every image capture and every finger test is one "read" of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "module/finger_source.h"

namespace fpsim {

struct Timing {
    int captureMs = 0;  // one image capture
    int detectMs = 0;   // one finger test
};

// One step of a placement script: a finger (source) lying for `count` captures, or
// (no source) the sensor left empty for `count` reads (finger tests or captures).
struct ScriptStep {
    std::shared_ptr<FingerSource> source;
    int count = 1;
};

class Sensor {
public:
    void Place(std::shared_ptr<FingerSource> source);
    void Lift();
    // Runs the steps in order; after the last one the sensor is empty.
    void RunScript(std::vector<ScriptStep> steps);

    // A finger test: true while a finger lies on the sensor.
    bool Detect();
    // One capture: the finger's impression, or the empty sensor's picture.
    Image Capture();

    bool FingerPresent() const;
    std::string Describe() const;
    Timing timing;

private:
    const ScriptStep *CurrentStep() const;
    void CountRead();

    std::shared_ptr<FingerSource> placed_;
    std::vector<ScriptStep> script_;
    std::size_t step_ = 0;
    int used_ = 0;
};

// The empty sensor: a bright, featureless background.
Image EmptySensorPicture();

}  // namespace fpsim
