/*
 * Drives a simulated module through its text commands and checks that
 * synthetic:<finger>:<impression> names put rendered prints on its sensor. The module tests
 * register the source with a seed before they build a module, then compare captures with
 * RenderImpression given the same numbers. The last test checks how the seed is read from
 * FPSYNTH_SEED.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "module/module.h"
#include "module/synthetic_source.h"
#include "synth/fpsynth.h"

namespace fpsynth {
namespace {

TEST(SyntheticSource, LaysTheNamedImpressionOnTheVirtualSensor) {
    RegisterSyntheticSource(42);
    fpsim::Module module{fpsim::ModuleConfig{}};
    ASSERT_EQ(module.Control("place synthetic:3:2"), "ok");
    const auto expected = RenderImpression(42, 3, 2).pixels;
    EXPECT_TRUE(module.sensor().Detect());
    EXPECT_EQ(module.sensor().Capture(), expected);
    EXPECT_EQ(module.sensor().Capture(), expected) << "the finger stays put between captures";
    EXPECT_NE(module.sensor().Describe().find("synthetic:3:2"), std::string::npos);
}

TEST(SyntheticSource, ServesFingersInAScript) {
    RegisterSyntheticSource(7);
    fpsim::Module module{fpsim::ModuleConfig{}};
    // The three sensor calls below use up one step each, so their order matters: first print, no
    // finger, second print.
    ASSERT_EQ(module.Control("script place synthetic:1:1 1; lift 1; place synthetic:1:2 1"), "ok");
    EXPECT_EQ(module.sensor().Capture(), RenderImpression(7, 1, 1).pixels);
    EXPECT_FALSE(module.sensor().Detect());
    EXPECT_EQ(module.sensor().Capture(), RenderImpression(7, 1, 2).pixels);
}

TEST(SyntheticSource, RefusesMalformedNames) {
    RegisterSyntheticSource(1);
    fpsim::Module module{fpsim::ModuleConfig{}};
    // The names lack a part, hold a non-digit, a zero impression, a fourth part, a minus sign or
    // an empty finger, or exceed 4294967295, the 32-bit limit.
    for (const char *name : {"synthetic:3", "synthetic:a:1", "synthetic:3:0", "synthetic:3:1:9", "synthetic:-1:1",
                             "synthetic::2", "synthetic:99999999999:1"}) {
        const std::string answer = module.Control(std::string("place ") + name);
        EXPECT_EQ(answer.rfind("error", 0), 0u) << name << ": " << answer;
        EXPECT_NE(answer.find("synthetic:<finger>:<impression>"), std::string::npos) << name << ": " << answer;
    }
}

TEST(SyntheticSource, SeedComesFromTheEnvironment) {
    struct Case {
        const char *value;  // null: unset
        std::optional<std::uint64_t> seed;
    };
    // Unset and empty both give 1; 18446744073709551616 is one above UINT64_MAX and must be
    // refused, not wrapped to 0.
    const Case cases[] = {
        {nullptr, 1},
        {"", 1},
        {"12345", 12345},
        {"18446744073709551615", UINT64_MAX},
        {"12x", std::nullopt},
        {"-3", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const Case &c : cases) {
        if (c.value)
            ::setenv("FPSYNTH_SEED", c.value, 1);
        else
            ::unsetenv("FPSYNTH_SEED");
        std::string error;
        EXPECT_EQ(SeedFromEnvironment(error), c.seed) << (c.value ? c.value : "(unset)");
        // An error text must appear exactly when no seed comes back.
        EXPECT_EQ(error.empty(), c.seed.has_value()) << error;
    }
    ::unsetenv("FPSYNTH_SEED");
}

}  // namespace
}  // namespace fpsynth
