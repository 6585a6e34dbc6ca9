/*
 * Registers a source scheme that turns a name such as "synthetic:3:2" into a rendered fingerprint,
 * and reads the seed for it from the environment. The seed is fixed at registration, so the name
 * alone then selects the finger and impression. Both the names and the seed go through ParseWhole,
 * which accepts nothing but a complete number.
 */
#include "module/synthetic_source.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "module/finger_source.h"
#include "synth/fpsynth.h"

namespace fpsynth {
namespace {

constexpr std::uint64_t kDefaultSeed = 1;

class SyntheticFinger final : public fpsim::FingerSource {
public:
    SyntheticFinger(std::uint64_t seed, std::uint32_t finger, std::uint32_t impression)
        : name_("synthetic:" + std::to_string(finger) + ":" + std::to_string(impression) + " (seed " +
                std::to_string(seed) + ")"),
          // Made once: a finger that stays on the sensor gives the same picture.
          picture_(RenderImpression(seed, finger, impression).pixels) {}

    std::string Name() const override { return name_; }
    // Hands out a copy, so the stored picture stays the same for the next call.
    fpsim::Image Impression() override { return picture_; }

private:
    std::string name_;
    fpsim::Image picture_;
};

// from_chars takes no leading space or plus sign, and reports overflow. The end check refuses
// "12x", where parsing stops after 12.
template <class Number>
bool ParseWhole(std::string_view text, Number &value) {
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

}  // namespace

void RegisterSyntheticSource(std::uint64_t seed) {
    fpsim::RegisterSourceScheme(
        "synthetic", [seed](std::string_view rest, std::string &error) -> std::unique_ptr<fpsim::FingerSource> {
            // Splits at the first colon, so "3:2:1" fails because "2:1" is not a number. Finger 0
            // is allowed, impression 0 is not.
            const auto colon = rest.find(':');
            std::uint32_t finger = 0, impression = 0;
            if (colon == std::string_view::npos || !ParseWhole(rest.substr(0, colon), finger) ||
                !ParseWhole(rest.substr(colon + 1), impression) || impression == 0) {
                error =
                    "a synthetic finger is named synthetic:<finger>:<impression> with whole numbers, impressions "
                    "from 1, not 'synthetic:" +
                    std::string(rest) + "'";
                return nullptr;
            }
            return std::make_unique<SyntheticFinger>(seed, finger, impression);
        });
}

std::optional<std::uint64_t> SeedFromEnvironment(std::string &error) {
    const char *text = std::getenv("FPSYNTH_SEED");
    // A variable that is set but empty counts as unset.
    if (text == nullptr || *text == '\0') return kDefaultSeed;
    std::uint64_t seed = 0;
    if (!ParseWhole(std::string_view(text), seed)) {
        error = std::string("FPSYNTH_SEED must be a whole number from 0 to 2^64-1, not '") + text + "'";
        return std::nullopt;
    }
    return seed;
}

}  // namespace fpsynth
