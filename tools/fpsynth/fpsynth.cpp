// fpsynth: writes impressions of synthetic fingers as PGM (or PNG) files named
// <finger>_<impression>.<ext>, the naming fpeval reads.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "imagefile/image_file.h"
#include "synth/fpsynth.h"

namespace {

// The ranges given here repeat the limits in the table of ParseOptions, so both must change
// together.
constexpr const char *kUsage = R"(Usage: fpsynth --fingers N --impressions K --seed S --out DIR [options]

Grows synthetic fingerprints and writes K impressions of each of N virtual fingers
into DIR as <finger>_<impression>.pgm (256 x 360, 8-bit grey, 500 dpi). The same
seed, finger and impression numbers give the same image on every machine.

  --fingers N       number of fingers (1 .. 100000)
  --impressions K   impressions per finger (1 .. 1000)
  --seed S          seed naming the population of fingers (0 .. 2^64-1)
  --out DIR         output folder, created when missing
  --first F         number of the first finger (default 1); fingers are F .. F+N-1
  --png             write PNG files instead of PGM
  --masters         also write each finger's master ridge pattern as
                    <finger>_master.<ext> into DIR/masters
  -h, --help        show this help

Progress goes to standard error.
)";

// Zero fingers or impressions means the option was not given, which works because their ranges
// start at 1. The seed is optional instead, since 0 is a valid seed.
struct Options {
    std::uint64_t fingers = 0;
    std::uint64_t impressions = 0;
    std::optional<std::uint64_t> seed;
    std::uint64_t first = 1;
    std::filesystem::path out;
    bool png = false;
    bool masters = false;
};

// The whole text must be digits: "12x", "-1" and an empty text fail, and so does a number too
// large for 64 bits. `value` may already be overwritten when the range check fails, so callers
// must not use it after false.
bool ParseNumber(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t &value) {
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= low && value <= high;
}

// Returns 0 to go on, otherwise the process exit status.
int ParseOptions(int argc, char **argv, Options &options) {
    struct NumberOption {
        const char *name;
        std::uint64_t low, high;
        std::uint64_t *target;
    };
    // The table needs a plain integer to point to; the value moves into options.seed once it has
    // been parsed.
    std::uint64_t seed = 0;
    const NumberOption numbers[] = {
        {"--fingers", 1, 100000, &options.fingers},
        {"--impressions", 1, 1000, &options.impressions},
        {"--seed", 0, UINT64_MAX, &seed},
        {"--first", 0, UINT32_MAX, &options.first},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            // A negative status tells main to stop and exit with 0, so that asking for help is not
            // an error.
            return -1;
        }
        if (arg == "--png") {
            options.png = true;
            continue;
        }
        if (arg == "--masters") {
            options.masters = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "fpsynth: %s needs a value (see --help)\n", argv[i]);
            return 2;
        }
        // From here argv[i] is the value and argv[i - 1] the option name, which the messages below
        // rely on.
        const std::string_view value = argv[++i];
        if (arg == "--out") {
            options.out = value;
            continue;
        }
        const NumberOption *number = nullptr;
        for (const NumberOption &n : numbers)
            if (arg == n.name) number = &n;
        if (number == nullptr) {
            std::fprintf(stderr, "fpsynth: unknown option %s (see --help)\n", argv[i - 1]);
            return 2;
        }
        if (!ParseNumber(value, number->low, number->high, *number->target)) {
            std::fprintf(stderr, "fpsynth: %s wants a whole number from %llu to %llu, not '%s'\n", number->name,
                         static_cast<unsigned long long>(number->low), static_cast<unsigned long long>(number->high),
                         argv[i]);
            return 2;
        }
        // Setting the optional here is what marks the seed as given, even when it is 0.
        if (number->target == &seed) options.seed = seed;
    }
    // Names the first missing option only, in this order.
    const char *missing = options.fingers == 0       ? "--fingers"
                          : options.impressions == 0 ? "--impressions"
                          : !options.seed            ? "--seed"
                          : options.out.empty()      ? "--out"
                                                     : nullptr;
    if (missing != nullptr) {
        std::fprintf(stderr, "fpsynth: %s is required (see --help)\n", missing);
        return 2;
    }
    // main narrows finger numbers to 32 bits, so the last one must fit. A first number of
    // 4294967295 works with one finger but not with two. The sum itself cannot overflow, as both
    // parts were limited above.
    if (options.first + options.fingers - 1 > UINT32_MAX) {
        std::fprintf(stderr, "fpsynth: finger numbers would pass %u\n", UINT32_MAX);
        return 2;
    }
    return 0;
}

// Reports its own failure, so callers only have to stop.
bool Write(const std::filesystem::path &path, const imagefile::GreyImage &image, bool png) {
    std::string error;
    const bool ok = png ? imagefile::WritePng(path, image, error) : imagefile::WritePgm(path, image, error);
    if (!ok) std::fprintf(stderr, "fpsynth: cannot write %s: %s\n", path.c_str(), error.c_str());
    return ok;
}

// The master's ridge pattern as grey: ridges dark, as in the impressions.
imagefile::GreyImage MasterImage(const fpsynth::MasterPrint &master) {
    imagefile::GreyImage image{master.width, master.height, {}};
    image.pixels.reserve(master.ridges.size());
    for (const std::int16_t v : master.ridges) {
        // Zero becomes mid grey 128 and positive values get darker: 800 gives 28. The result can
        // leave the byte range, as -1024 gives 256 and 1032 gives -1, so it is clamped before the
        // cast.
        const int grey = 128 - v / 8;
        image.pixels.push_back(static_cast<std::uint8_t>(grey < 0 ? 0 : (grey > 255 ? 255 : grey)));
    }
    return image;
}

// Success is judged by the error code, because create_directories also returns false when the
// folder already exists.
bool MakeFolder(const std::filesystem::path &folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) std::fprintf(stderr, "fpsynth: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return !ec;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (const int status = ParseOptions(argc, argv, options); status != 0) return status < 0 ? 0 : status;
    const std::filesystem::path masterFolder = options.out / "masters";
    // The masters folder is made only on request, and a failure here ends the run before any print
    // is grown.
    if (!MakeFolder(options.out) || (options.masters && !MakeFolder(masterFolder))) return 1;
    const char *extension = options.png ? ".png" : ".pgm";

    for (std::uint64_t n = 0; n < options.fingers; ++n) {
        const auto finger = static_cast<std::uint32_t>(options.first + n);
        // Grown once per finger and shared by its impressions, which is what makes them prints of
        // the same finger. The seed can be dereferenced because ParseOptions refuses to go on
        // without one.
        const fpsynth::MasterPrint master = fpsynth::MakeMaster(*options.seed, finger);
        const std::string name = std::to_string(finger);
        if (options.masters && !Write(masterFolder / (name + "_master" + extension), MasterImage(master), options.png))
            return 1;
        // Impressions count from 1, so finger 7 yields 7_1.pgm, 7_2.pgm and so on. A failed write
        // ends the run and leaves the files written so far.
        for (std::uint32_t impression = 1; impression <= options.impressions; ++impression) {
            const auto file = options.out / (name + "_" + std::to_string(impression) + extension);
            if (!Write(file, fpsynth::RenderImpression(master, impression), options.png)) return 1;
        }
        // The carriage return rewrites one line in place, and the trailing spaces cover the end of
        // a slightly longer previous text. The count is the position in this run, not the finger
        // number.
        std::fprintf(stderr, "\rfpsynth: finger %llu of %llu (%s)   ", static_cast<unsigned long long>(n + 1),
                     static_cast<unsigned long long>(options.fingers), fpsynth::PatternClassName(master.pattern.kind));
    }
    // The newline leaves the progress line first. Master images are not included in the count.
    std::fprintf(stderr, "\nfpsynth: wrote %llu images to %s\n",
                 static_cast<unsigned long long>(options.fingers * options.impressions), options.out.c_str());
    return 0;
}
