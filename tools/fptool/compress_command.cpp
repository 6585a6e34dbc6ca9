// fptool compress: an image into a compressed image record or a WSQ file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_files.h"
#include "command.h"
#include "image/image_record.h"
#include "ridgematch.h"
#include "wsq/wsq.h"

namespace fptool {
namespace {

constexpr const char *kUsage =
    "Usage: fptool compress [OPTIONS] IMAGE OUTPUT\n"
    "\n"
    "Compresses a grey image with WSQ. When OUTPUT ends in .wsq it is a plain WSQ\n"
    "stream (500 ppi, any image size) that standard WSQ decoders read; otherwise it\n"
    "is a 20480-byte compressed image record of a 256 x 360 image, as FP_Compress\n"
    "writes it (the ratio steps up from --ratio until the stream fits the record).\n"
    "\n"
    "  --ratio N     compression ratio 5..19, the bit rate being 8/N bits per pixel\n"
    "                (default 5: 1.6 bits per pixel)\n"
    "  --bitrate R   bit rate of a .wsq file, above 0 and at most 8 (overrides --ratio)\n"
    "  --scanner N   scanner type byte of the record (default 0)\n"
    "  --enrol N     enrolment result byte of the record (default 1)\n"
    "  --finger N    finger position code of the record (default 99)\n";

int Run(std::span<char *const> args);

}  // namespace

extern const Command kCompressCommand{"compress", "compress an image into a record or a .wsq file", kUsage, Run};

namespace {

// The numbers are all doubles so that one table with a single kind of member pointer can fill
// them. Whole values in these ranges are exact in a double, so the later casts lose nothing.
struct Options {
    double ratio = 5;
    double bitRate = 0;  // 0: from the ratio
    double scanner = 0, enrol = 1, finger = 99;
    std::vector<std::string> paths;
};

// Ties an option name to its inclusive limits, the wording of the range for messages, and the
// member it sets.
struct NumericOption {
    std::string_view name;
    double low, high;
    const char *range;
    double Options::*value;
};
// The small lower limit for --bitrate stands for "above 0": zero must stay unreachable, because it
// means that no bit rate was given.
constexpr NumericOption kNumericOptions[] = {
    {"--ratio", 5, 19, "5..19", &Options::ratio},
    {"--bitrate", 1e-6, 8, "above 0 and at most 8", &Options::bitRate},
    {"--scanner", 0, 255, "0..255", &Options::scanner},
    {"--enrol", 0, 255, "0..255", &Options::enrol},
    {"--finger", 0, 255, "0..255", &Options::finger},
};

// Fills `options`; returns an error text or an empty string.
std::string Parse(std::span<char *const> args, Options &options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const NumericOption *option = nullptr;
        for (const NumericOption &candidate : kNumericOptions)
            if (candidate.name == arg) option = &candidate;
        if (!option) {
            // A lone "-" is kept as a path, while longer words starting with a dash must be known
            // options.
            if (arg.size() > 1 && arg[0] == '-')
                return "unknown option " + std::string(arg) + " (see fptool compress --help)";
            options.paths.emplace_back(arg);
            continue;
        }
        char *end = nullptr;
        // When the value is missing, `end` stays null and the check below reports it without
        // reading past the arguments.
        const double value = ++i < args.size() ? std::strtod(args[i], &end) : 0;
        const bool whole = option->name != "--bitrate";
        // The range test is negated as a whole so that NaN fails it too. It comes before the cast
        // to int, which is then in range. "5.0" passes for --ratio but "5.5" does not.
        if (!end || end == args[i] || *end != '\0' || !(value >= option->low && value <= option->high) ||
            (whole && value != static_cast<int>(value)))
            return std::string(arg) + " needs a number " + option->range;
        options.*(option->value) = value;
    }
    if (options.paths.size() != 2) return "needs an input image and an output file (see fptool compress --help)";
    return {};
}

// Takes an image of any size, since the stream carries its own dimensions. The output file is not
// touched until encoding has succeeded.
int WriteWsqFile(const Options &options) {
    std::string error;
    const auto image = imagefile::ReadGrey(options.paths[0], error);
    if (!image) return Fail(kCompressCommand, error);
    // A given bit rate wins over the ratio; the default ratio 5 gives 8 / 5 = 1.6.
    const float bitRate = static_cast<float>(options.bitRate > 0 ? options.bitRate : 8.0 / options.ratio);
    std::vector<std::uint8_t> stream;
    const auto status =
        ridgematch::wsq::wsq_encode_mem(stream, bitRate, image->pixels, image->width, image->height, 8, 500, nullptr);
    if (!status.ok()) return Fail(kCompressCommand, options.paths[0] + ": " + status.message);
    if (!WriteBytes(options.paths[1], stream, error)) return Fail(kCompressCommand, error);
    // Prints the requested rate and then the one reached. A 256 x 360 image has 92160 pixels, so a
    // stream of 18432 bytes comes to 1.6 bits per pixel.
    std::printf("%s: %d x %d at %.3f bits per pixel, %zu bytes (%.2f bits per pixel)\n", options.paths[1].c_str(),
                image->width, image->height, bitRate, stream.size(),
                8.0 * double(stream.size()) / (double(image->width) * image->height));
    return 0;
}

// Needs an image of the sensor's fixed size, because FP_Compress is handed the pixels without
// width or height.
int WriteRecord(const Options &options) {
    std::string error;
    const auto image = imagefile::ReadSensorImage(options.paths[0], error);
    if (!image) return Fail(kCompressCommand, error);
    std::vector<std::uint8_t> record(ridgematch::kImageRecordSize);
    // Zeroed so that an empty first character after a failure shows that no text was supplied.
    char message[FP_MESSAGE_SIZE] = {};
    FP_Begin();
    // Parse has already limited the three byte fields to whole numbers from 0 to 255, so the casts
    // keep their values.
    const int result =
        FP_Compress(static_cast<unsigned char>(options.scanner), static_cast<unsigned char>(options.enrol),
                    static_cast<unsigned char>(options.finger), image->pixels.data(), static_cast<int>(options.ratio),
                    record.data(), message);
    if (result != 1) {
        return Fail(kCompressCommand, options.paths[0] + ": compression failed (" + std::to_string(result) + ")" +
                                          (message[0] ? std::string(": ") + message
                                                      : std::string(": no ratio up to 20 fits the record")));
    }
    if (!WriteBytes(options.paths[1], record, error)) return Fail(kCompressCommand, error);
    // The stream length is stored high byte first: bytes 0x47 and 0x3A give 0x473A, or 18234.
    const std::size_t length = std::size_t{record[ridgematch::image_record::kStreamLength]} << 8 |
                               record[ridgematch::image_record::kStreamLength + 1];
    std::printf("%s: record with a WSQ stream of %zu bytes\n", options.paths[1].c_str(), length);
    return 0;
}

// The output name alone chooses the form, and ".WSQ" counts as well, since HasExtension ignores
// the case of the file name. Parse guarantees two paths, so paths[1] exists.
int Run(std::span<char *const> args) {
    Options options;
    if (const std::string error = Parse(args, options); !error.empty()) return Fail(kCompressCommand, error);
    if (HasExtension(options.paths[1], ".wsq")) return WriteWsqFile(options);
    // Above zero only when the option was given. It is refused rather than ignored, because
    // WriteRecord passes on the ratio alone.
    if (options.bitRate > 0)
        return Fail(kCompressCommand, "--bitrate applies to .wsq files only; records take --ratio");
    return WriteRecord(options);
}

}  // namespace
}  // namespace fptool
