/*
 * Turns a source name into a supplier of images: the text before the first colon is looked up in a
 * mutex-guarded, process-wide table of factories, and a name that matches no scheme is read as an
 * image file and wrapped as a fixed picture.
 */
#include "module/finger_source.h"

#include <map>
#include <mutex>

#include "imagefile/image_file.h"

namespace fpsim {
namespace {

class Picture final : public FingerSource {
public:
    Picture(std::string name, Image picture) : name_(std::move(name)), picture_(std::move(picture)) {}
    std::string Name() const override { return name_; }
    Image Impression() override { return picture_; }

private:
    std::string name_;
    Image picture_;
};

struct Schemes {
    std::mutex lock;
    std::map<std::string, SourceFactory, std::less<>> factories;
};

Schemes &TheSchemes() {
    static Schemes schemes;
    return schemes;
}

}  // namespace

void RegisterSourceScheme(const std::string &scheme, SourceFactory factory) {
    Schemes &schemes = TheSchemes();
    std::lock_guard guard(schemes.lock);
    schemes.factories[scheme] = std::move(factory);
}

std::unique_ptr<FingerSource> MakeSource(std::string_view name, std::string &error) {
    const auto colon = name.find(':');
    if (colon != std::string_view::npos) {  // a registered scheme, else a file name
        Schemes &schemes = TheSchemes();
        std::lock_guard guard(schemes.lock);
        auto found = schemes.factories.find(name.substr(0, colon));
        // The factory gets "3:1" for "synthetic:3:1". It runs with the lock held, so it must not
        // register a scheme or make another source whose name has a colon.
        if (found != schemes.factories.end()) return found->second(name.substr(colon + 1), error);
    }
    auto image = imagefile::ReadSensorImage(std::string(name), error);
    if (!image) return nullptr;
    return PictureSource(std::string(name), std::move(image->pixels));
}

std::unique_ptr<FingerSource> PictureSource(std::string name, Image picture) {
    // Brings the picture to exactly 256 x 360 = 92160 bytes: a shorter one is filled up with 255
    // at its end, a longer one is cut.
    picture.resize(kImageSize, 255);
    return std::make_unique<Picture>(std::move(name), std::move(picture));
}

}  // namespace fpsim
