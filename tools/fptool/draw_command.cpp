// fptool draw: the image with what the extraction found drawn over it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "extraction.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool draw [--scale N] [--thinned] IMAGE OUT.png\n"
    "\n"
    "Writes the image as a colour PNG with the extraction drawn over it: the\n"
    "background (where the ridge flow is unreliable and no minutiae are taken)\n"
    "shaded blue, endings as red squares and bifurcations as green squares, each\n"
    "with a tick in its direction.\n"
    "\n"
    "  --scale N   enlarge by N (1..8, default 2)\n"
    "  --thinned   also draw the thinned ridges (yellow)\n";

int Run(std::span<char *const> args);

}  // namespace

extern const Command kDrawCommand{"draw", "draw minutiae and background over an image (PNG)", kUsage, Run};

namespace {

// One output pixel in the order in which the canvas stores its three bytes.
struct Colour {
    std::uint8_t r, g, b;
};
constexpr Colour kEndingColour{230, 30, 30};
constexpr Colour kBifurcationColour{20, 200, 40};
constexpr Colour kThinnedColour{240, 200, 0};
// Multiplied by the scale when drawn, so a tick spans the same part of the image at every
// enlargement: 24 output pixels at scale 2.
constexpr int kTickLength = 12;  // image pixels
// Also in image pixels: at scale 2 the outline reaches 6 output pixels from its centre and is 13
// across.
constexpr int kMarkRadius = 3;

// An enlarged RGB copy of the grey image. The public drawing methods take coordinates in image
// pixels and multiply them by the scale; At and Set work in output pixels. Keep the two apart when
// adding a method.
class Canvas {
public:
    Canvas(const imagefile::GreyImage &grey, int scale) : scale_(scale) {
        image_.width = grey.width * scale;
        image_.height = grey.height * scale;
        // The cast makes the product a size_t from the first factor on. A 256 x 360 image at scale
        // 8 needs 2048 * 2880 * 3 = 17694720 bytes.
        image_.pixels.resize(static_cast<std::size_t>(image_.width) * image_.height * 3);
        for (int y = 0; y < image_.height; ++y)
            for (int x = 0; x < image_.width; ++x) {
                // Integer division repeats each image pixel as a block: at scale 2, output columns
                // 6 and 7 both read image column 3.
                const std::uint8_t v = grey.pixels[(y / scale) * grey.width + x / scale];
                Set(x, y, {v, v, v});
            }
    }
    const imagefile::RgbImage &image() const { return image_; }

    // Blends an image pixel toward blue.
    void Shade(int x, int y) {
        // Writes through At, which has no bounds check, so the pixel must lie inside the image.
        // Calling it twice for one pixel would darken that pixel twice.
        for (int sy = 0; sy < scale_; ++sy)
            for (int sx = 0; sx < scale_; ++sx) {
                std::uint8_t *p = At(x * scale_ + sx, y * scale_ + sy);
                p[0] = static_cast<std::uint8_t>(p[0] * 3 / 5);
                p[1] = static_cast<std::uint8_t>(p[1] * 3 / 5);
                // The added 100 cannot overflow a byte: 255 * 3 / 5 + 100 is 253. White thus
                // becomes (153, 153, 253) and black (0, 0, 100), so ridges stay visible under the
                // shading.
                p[2] = static_cast<std::uint8_t>(p[2] * 3 / 5 + 100);
            }
    }
    void Fill(int x, int y, Colour c) {
        for (int sy = 0; sy < scale_; ++sy)
            for (int sx = 0; sx < scale_; ++sx) Set(x * scale_ + sx, y * scale_ + sy, c);
    }
    // Square outline around an image pixel and a tick from its centre.
    void Mark(int x, int y, double angle, Colour c) {
        // The centre is the middle of the enlarged pixel: at scale 2, x = 10 gives cx = 21.
        const int cx = x * scale_ + scale_ / 2, cy = y * scale_ + scale_ / 2, r = kMarkRadius * scale_;
        // Draws all four sides in one pass and leaves the inside free, so the ridge under the mark
        // can still be seen.
        for (int t = -r; t <= r; ++t) {
            Set(cx + t, cy - r, c);
            Set(cx + t, cy + r, c);
            Set(cx - r, cy + t, c);
            Set(cx + r, cy + t, c);
        }
        const double length = kTickLength * scale_;
        // Steps one output pixel at a time along the tick. Neither coordinate moves by more than
        // one per step, so the line has no gaps. A positive sine goes down, as y grows downward.
        for (int s = 0; s <= static_cast<int>(length); ++s)
            Set(cx + static_cast<int>(std::lround(s * std::cos(angle))),
                cy + static_cast<int>(std::lround(s * std::sin(angle))), c);
    }

private:
    // Address of the first of three bytes of an output pixel, rows from the top. The caller
    // answers for the range.
    std::uint8_t *At(int x, int y) {
        return image_.pixels.data() + (static_cast<std::size_t>(y) * image_.width + x) * 3;
    }
    // Drops whatever falls outside the canvas, so Mark can be used for minutiae near the border
    // without clipping of its own.
    void Set(int x, int y, Colour c) {
        if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
        std::uint8_t *p = At(x, y);
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    int scale_;
    imagefile::RgbImage image_;
};

// The order of the layers matters: shading blends with what is there, so it comes before the
// opaque ridge pixels, and the marks come last to stay on top.
void Draw(Canvas &canvas, const Extraction &e, bool thinned) {
    using namespace ridgematch;
    const ExtractionTrace &trace = *e.trace;
    for (int j = 0; j < kGridRows; ++j)
        for (int i = 0; i < kGridColumns; ++i)
            if (trace.directions[j * kGridColumns + i] & kBackgroundFlag)
                for (int y = 3 * j + 1; y <= 3 * j + 3; ++y)
                    for (int x = 3 * i + 1; x <= 3 * i + 3; ++x) canvas.Shade(x, y);
    if (thinned)
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x)
                if (trace.thinned[y * kImageWidth + x] == kBlack) canvas.Fill(x, y, kThinnedColour);
    for (int m = 0; m < trace.minutiae.count; ++m) {
        const tagFCMinutia &minutia = trace.minutiae.minutiae[m];
        // Directions count 256 steps to a full turn: 64 becomes a quarter turn, and the tick
        // points straight down.
        const double angle = minutia.direction * 2 * 3.14159265358979323846 / 256;
        canvas.Mark(minutia.x, minutia.y, angle, minutia.kind == kBifurcation ? kBifurcationColour : kEndingColour);
    }
}

int Run(std::span<char *const> args) {
    int scale = 2;
    bool thinned = false;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--thinned") == 0) {
            thinned = true;
        } else if (std::strcmp(args[i], "--scale") == 0) {
            // Steps on to the value, so the loop does not take the number for a path.
            if (++i == args.size()) return Fail(kDrawCommand, "--scale needs a number");
            char *end = nullptr;
            const long value = std::strtol(args[i], &end, 10);
            // Text after the number fails the end test, as in "4x". An empty value parses as 0,
            // and a number too large for long is clamped by strtol, so the range test catches
            // both.
            if (*end != '\0' || value < 1 || value > 8) return Fail(kDrawCommand, "--scale must be 1 to 8");
            scale = static_cast<int>(value);
        } else if (args[i][0] == '-' && args[i][1] != '\0') {
            return Fail(kDrawCommand, std::string("unknown option ") + args[i] + " (see fptool draw --help)");
        } else {
            paths.emplace_back(args[i]);
        }
    }
    if (paths.size() != 2) return Fail(kDrawCommand, "needs an image and an output file (see fptool draw --help)");
    std::string error;
    auto extraction = ExtractFile(paths[0], error);
    if (!extraction) return Fail(kDrawCommand, error);
    Canvas canvas(extraction->image, scale);
    Draw(canvas, *extraction, thinned);
    if (!imagefile::WritePng(paths[1], canvas.image(), error)) return Fail(kDrawCommand, error);
    // Printed for a failed extraction too: the picture is then still written, and the result text
    // says what happened.
    std::fprintf(stderr, "%s: %d minutiae (%s), written to %s\n", paths[0].c_str(), extraction->trace->minutiae.count,
                 ResultText(extraction->result), paths[1].c_str());
    return 0;
}

}  // namespace
}  // namespace fptool
