/*
 * Turns a light state and a spoken situation into one running-mode command on the shared session.
 * The light decides which finger codes the command carries, while the voice list is built from p
 * and q regardless of the light.
 */
#include "integration/prompt.h"

#include "fingerio/session.h"
#include "fingerio/voice_prompt.h"
#include "integration/library_state.h"
#include "session/device_record.h"

namespace fingerio::integration {
namespace {

constexpr int kNoBuzzer = 0;

struct FingerFields {
    int first = 0, second = 0;
};

// Which finger codes the running-mode command carries for a light state.
FingerFields FingersFor(Light light, int p, int q) {
    switch (light) {
    case Light::kAskFinger:
    case Light::kAskAgain:
        return {p, 0};
    case Light::kAskTemplateFinger:
        return {p, q};
    default:
        return {};
    }
}

}  // namespace

void Prompt(Light light, int speakerMode, int p, int q) {
    const JsDevHANDLE *device = State().device;
    // TemplateMatch prompts even after a failed connection check, so a session without a transport
    // drops the prompt silently.
    if (!session::HasTransport(device)) return;
    const FingerFields fingers = FingersFor(light, p, q);
    ZK_SetRunningMode(device->hHandle, device->dwAddr, static_cast<int>(light), fingers.first, fingers.second,
                      kNoBuzzer, makeSpeakList(speakerMode, p, q));
}

}  // namespace fingerio::integration
