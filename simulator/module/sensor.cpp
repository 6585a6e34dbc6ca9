/*
 * Answers finger tests and captures from a placed finger or from a script, whichever was set last,
 * since setting one discards the other. CurrentStep picks the script step in force, and CountRead
 * moves on once its reads are used up. When the script has run out, reads fall back to placed_,
 * which RunScript emptied, so the sensor is bare.
 */
#include "module/sensor.h"

#include <chrono>
#include <thread>

namespace fpsim {
namespace {

void Wait(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

Image EmptySensorPicture() { return Image(kImageSize, 0xF8); }

void Sensor::Place(std::shared_ptr<FingerSource> source) {
    script_.clear();
    placed_ = std::move(source);
}

void Sensor::Lift() {
    script_.clear();
    placed_.reset();
}

void Sensor::RunScript(std::vector<ScriptStep> steps) {
    placed_.reset();
    script_ = std::move(steps);
    step_ = 0;
    used_ = 0;
}

// Null without a script as well as after its end, so clearing script_ is enough and step_ may keep
// an old value.
const ScriptStep *Sensor::CurrentStep() const { return step_ < script_.size() ? &script_[step_] : nullptr; }

void Sensor::CountRead() {
    if (!CurrentStep()) return;
    // A count of 1 or less lasts for one read.
    if (++used_ >= script_[step_].count) {
        ++step_;
        used_ = 0;
    }
}

bool Sensor::FingerPresent() const {
    const ScriptStep *step = CurrentStep();
    return step ? step->source != nullptr : placed_ != nullptr;
}

bool Sensor::Detect() {
    Wait(timing.detectMs);
    const bool present = FingerPresent();
    // A placed finger stays for its captures; an empty step also ends by finger tests,
    // or a host that only polls for the finger would wait for ever.
    if (!present) CountRead();
    return present;
}

Image Sensor::Capture() {
    Wait(timing.captureMs);
    const ScriptStep *step = CurrentStep();
    std::shared_ptr<FingerSource> source = step ? step->source : placed_;
    Image picture = source ? source->Impression() : EmptySensorPicture();
    // Counted last, so the picture belongs to the step that was in force when the capture began.
    CountRead();
    return picture;
}

std::string Sensor::Describe() const {
    std::string text = FingerPresent() ? "finger=present" : "finger=absent";
    const ScriptStep *step = CurrentStep();
    std::shared_ptr<FingerSource> source = step ? step->source : placed_;
    if (source) text += " source=" + source->Name();
    if (!script_.empty())
        text +=
            step ? " script=step " + std::to_string(step_ + 1) + "/" + std::to_string(script_.size()) : " script=done";
    return text;
}

}  // namespace fpsim
