// Light and voice prompts of the integration functions: a light state of the module's
// running mode with a voice prompt list.
#pragma once

namespace fingerio::integration {

enum class Light : int {
    kSuccess = 1,
    kAskFinger = 2,          // the finger code travels with it
    kAskTemplateFinger = 3,  // the template's two finger codes travel with it
    kAskAgain = 4,           // the finger code travels with it
    kFailure = 5,
};

// Sets the light state and speaks the situation (a speakerMode) about fingers p and q.
// A prompt that the module does not take changes nothing else.
void Prompt(Light light, int speakerMode, int p = 0, int q = 0);

}  // namespace fingerio::integration
