// fptool convert: a sensor image from one file form into another.
#include <cstdio>
#include <string>

#include "byte_files.h"
#include "command.h"
#include "imagefile/image_file.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool convert INPUT OUTPUT\n"
    "\n"
    "Reads a 256 x 360 grey image (binary PGM, BMP, or raw pixels in a 92160-byte\n"
    "file) and writes it as PNG (OUTPUT ends in .png), raw pixels (.raw) or binary\n"
    "PGM (anything else).\n";

// Declared ahead because the command object below stores its address, while the body in turn names
// that object when it reports an error.
int Run(std::span<char *const> args);

}  // namespace

extern const Command kConvertCommand{"convert", "convert an image (PGM, BMP or raw) to PGM, raw or PNG", kUsage, Run};

namespace {

int Run(std::span<char *const> args) {
    // A lone "-" passes as an input name; only a longer argument that starts with a dash is
    // refused. The size is tested first, so args[0] exists when it is read.
    if (args.size() != 2 || (args[0][0] == '-' && args[0][1] != '\0'))
        return Fail(kConvertCommand, "needs an input and an output image (see fptool convert --help)");
    std::string error;
    const auto image = imagefile::ReadSensorImage(args[0], error);
    if (!image) return Fail(kConvertCommand, error);
    // Both calls share the error string: the one that fails fills it, and it becomes the command's
    // message.
    if (!WriteImage(args[1], *image, error)) return Fail(kConvertCommand, error);
    std::printf("%s: %d x %d\n", args[1], image->width, image->height);
    return 0;
}

}  // namespace
}  // namespace fptool
