// Where the virtual sensor's images come from. A source is named by a text: a path of
// an image file (PGM, BMP or raw 256 x 360), or "<scheme>:<rest>" for a source that a
// generator registered under that scheme (synthetic prints register "synthetic", with
// "synthetic:<finger>:<impression>").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fpsim {

inline constexpr int kImageWidth = 256;
inline constexpr int kImageHeight = 360;
inline constexpr int kImageSize = kImageWidth * kImageHeight;

using Image = std::vector<std::uint8_t>;  // kImageSize bytes, rows from the top

class FingerSource {
public:
    virtual ~FingerSource() = default;
    virtual std::string Name() const = 0;
    // The picture of one capture while the finger lies on the sensor. Called once per
    // capture, so a source may vary its impressions.
    virtual Image Impression() = 0;
};

// Makes the source named by `name`, or returns null with `error` set.
using SourceFactory = std::function<std::unique_ptr<FingerSource>(std::string_view rest, std::string &error)>;

// Registers the factory for "<scheme>:..." names (replacing an earlier one).
void RegisterSourceScheme(const std::string &scheme, SourceFactory factory);

std::unique_ptr<FingerSource> MakeSource(std::string_view name, std::string &error);

// A fixed picture, for tests that make their images in memory.
std::unique_ptr<FingerSource> PictureSource(std::string name, Image picture);

}  // namespace fpsim
