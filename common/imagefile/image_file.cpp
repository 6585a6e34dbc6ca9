/*
 * Turns PGM, BMP or raw bytes into 8-bit grey pixels stored from the top row down, and writes such
 * images as PGM, or grey and RGB images as PNG. Reading from a path loads the whole file into
 * memory under a size limit, then picks a decoder by the first two bytes or, failing that, by the
 * exact length. The sensor variant adds a size check on top of the general reader. Failures come
 * back as an empty optional or false with the reason in the caller's error string, which success
 * leaves untouched.
 */
#include "imagefile/image_file.h"

#include <png.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace imagefile {
namespace {

constexpr int kSensorWidth = 256;
constexpr int kSensorHeight = 360;
// Larger images than this are not fingerprints of any sensor we read.
constexpr long kMaxSide = 8192;
// The largest file that can hold such an image: 32-bit pixels and room for a head.
constexpr std::size_t kMaxFileSize = kMaxSide * kMaxSide * 4 + 65536;

// The size check up front refuses a huge file before reading it. The loop below applies the same
// limit again, for sources whose size is unknown or grows meanwhile, and overshoots it by at most
// one 65536-byte piece.
std::optional<std::vector<std::uint8_t>> Slurp(const std::filesystem::path &path, std::string &error) {
    const std::string tooLarge = path.string() + " is larger than any image this program reads";
    std::error_code unknownSize;
    // On failure file_size returns the largest possible value, so the error code must be tested
    // before the comparison; otherwise a pipe would be refused as too large.
    if (const auto size = std::filesystem::file_size(path, unknownSize); !unknownSize && size > kMaxFileSize) {
        error = tooLarge;
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // A file without a size (a device, a pipe) may not end: it is read up to the limit.
    std::vector<std::uint8_t> data;
    std::array<char, 1 << 16> piece;
    while (in && data.size() <= kMaxFileSize) {
        in.read(piece.data(), piece.size());
        // The last read usually comes up short and sets the fail bit, yet gcount still tells how
        // many bytes arrived, so the tail is kept.
        data.insert(data.end(), piece.begin(), piece.begin() + in.gcount());
    }
    if (data.size() > kMaxFileSize) {
        error = tooLarge;
        return std::nullopt;
    }
    // Only bad() marks a real read error here: reaching the end of the file sets the fail bit too,
    // so testing that would refuse good files.
    if (in.bad()) {
        error = "cannot read " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return data;
}

// PGM header fields are separated by white space, with '#' comments.
bool ReadPgmNumber(std::span<const std::uint8_t> data, std::size_t &at, long &value) {
    // White space and comments may alternate, so skipping restarts after each comment. On success
    // the position rests on the first byte after the digits, which DecodePgm relies on to find the
    // pixels.
    for (;;) {
        while (at < data.size() && std::isspace(data[at])) ++at;
        if (at < data.size() && data[at] == '#') {
            while (at < data.size() && data[at] != '\n') ++at;
            continue;
        }
        break;
    }
    if (at >= data.size() || !std::isdigit(data[at])) return false;
    value = 0;
    while (at < data.size() && std::isdigit(data[at])) {
        value = value * 10 + (data[at++] - '0');
        // Checked after each digit, so the value never exceeds 10,000,009 and cannot overflow even
        // a 32-bit long.
        if (value > 1'000'000) return false;
    }
    return true;
}

// For "P5\n4 2\n255\n" the three numbers leave the position at 10, on the last newline; stepping
// over it gives 11, and 8 pixel bytes must follow. Bytes beyond those are ignored.
std::optional<GreyImage> DecodePgm(std::span<const std::uint8_t> data, std::string &error) {
    std::size_t at = 2;
    long width = 0, height = 0, maxValue = 0;
    if (!ReadPgmNumber(data, at, width) || !ReadPgmNumber(data, at, height) || !ReadPgmNumber(data, at, maxValue) ||
        at >= data.size()) {
        error = "malformed PGM header";
        return std::nullopt;
    }
    // Skips one byte and no more, since the first pixels may themselves have the values of white
    // space.
    ++at;  // the single white-space byte before the pixels
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || maxValue != 255) {
        error = "unsupported PGM: " + std::to_string(width) + "x" + std::to_string(height) + " with maximum " +
                std::to_string(maxValue) + " (8-bit grey expected)";
        return std::nullopt;
    }
    const std::size_t size = static_cast<std::size_t>(width * height);
    if (data.size() - at < size) {
        error = "PGM pixel data is truncated";
        return std::nullopt;
    }
    GreyImage image{static_cast<int>(width), static_cast<int>(height), {}};
    image.pixels.assign(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + size));
    return image;
}

// Does no bounds check: the caller must ensure that four bytes exist from the given position. The
// top byte is made unsigned before the shift, as 128 or more would not fit a signed int. Hex bytes
// 36 04 00 00 give 54 + 1024 = 1078.
std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t Le16(std::span<const std::uint8_t> d, std::size_t at) {
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

std::optional<GreyImage> DecodeBmp(std::span<const std::uint8_t> data, std::string &error) {
    // 54 bytes are the 14-byte file header and a 40-byte info header; the fixed fields read below
    // all lie within them.
    if (data.size() < 54) {
        error = "BMP header is truncated";
        return std::nullopt;
    }
    const std::uint32_t pixelOffset = Le32(data, 10);
    const std::uint32_t headerSize = Le32(data, 14);
    const auto width = static_cast<std::int32_t>(Le32(data, 18));
    const auto rawHeight = static_cast<std::int32_t>(Le32(data, 22));
    const int bits = Le16(data, 28);
    const std::uint32_t compression = Le32(data, 30);
    // A negative height means that the rows are stored from the top: -360 gives 360 rows in
    // reading order. A positive one means bottom row first.
    const bool topDown = rawHeight < 0;
    const long height = topDown ? -static_cast<long>(rawHeight) : rawHeight;
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || compression != 0 ||
        (bits != 8 && bits != 24 && bits != 32)) {
        error = "unsupported BMP (uncompressed 8, 24 or 32 bits expected)";
        return std::nullopt;
    }
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3)
    // with the low two bits cleared is 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits / 8 + 3) & ~std::size_t{3};
    // The offset is compared first so that the subtraction cannot wrap around.
    if (pixelOffset > data.size() || data.size() - pixelOffset < stride * static_cast<std::size_t>(height)) {
        error = "BMP pixel data is truncated";
        return std::nullopt;
    }
    // An 8-bit BMP maps each index through its palette; take the green channel as grey.
    std::uint8_t palette[256];
    // Starting from the identity leaves an index without a palette entry in the file as its own
    // grey value.
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<std::uint8_t>(i);
    if (bits == 8) {
        const std::size_t paletteAt = 14 + static_cast<std::size_t>(headerSize);
        // Stopping at the pixel offset, already known to lie within the data, keeps these reads in
        // bounds. With a 40-byte header the palette starts at 54, and its entry 255 ends at 1077,
        // just before pixels at 1078.
        for (std::size_t i = 0; i < 256 && paletteAt + 4 * i + 3 < pixelOffset; ++i)
            palette[i] = data[paletteAt + 4 * i + 1];
    }
    GreyImage image{width, static_cast<int>(height),
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (long row = 0; row < height; ++row) {
        const long sourceRow = topDown ? row : height - 1 - row;
        const std::uint8_t *line = data.data() + pixelOffset + stride * static_cast<std::size_t>(sourceRow);
        for (long x = 0; x < width; ++x) {
            std::uint8_t grey;
            if (bits == 8) {
                grey = palette[line[x]];
            } else {
                const std::uint8_t *p = line + x * (bits / 8);
                // The bytes are in blue, green, red order. The weights add up to 256, so the shift
                // divides by their sum and 128 rounds: white stays 255, pure red becomes 77.
                grey = static_cast<std::uint8_t>((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
            }
            image.pixels[static_cast<std::size_t>(row * width + x)] = grey;
        }
    }
    return image;
}

// Frees the libpng structures on every return of WritePngRows, including when the info structure
// could not be created.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

bool WritePngRows(const std::filesystem::path &path, int width, int height, int colourType, int channels,
                  const std::vector<std::uint8_t> &pixels, std::string &error) {
    // Tested before the file is opened, so a mismatched image does not truncate an existing file.
    // It also keeps the row pointers below in bounds: 256 x 360 RGB needs 276480 bytes.
    if (width < 1 || height < 1 || pixels.size() != static_cast<std::size_t>(width) * height * channels) {
        error = "image size does not match its pixels";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!writer.png || !(writer.info = png_create_info_struct(writer.png))) {
        error = "out of memory for PNG";
        return false;
    }
    // A libpng error in the calls below jumps back here with a nonzero result. The file and writer
    // are set up before this point, so returning releases them; do not add objects with
    // destructors after it, as the jump would skip them.
    if (setjmp(png_jmpbuf(writer.png))) {
        error = "PNG encoding of " + path.string() + " failed";
        return false;
    }
    png_init_io(writer.png, file.get());
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    for (int y = 0; y < height; ++y)
        png_write_row(writer.png, pixels.data() + static_cast<std::size_t>(y) * width * channels);
    png_write_end(writer.png, nullptr);
    return true;
}

}  // namespace

// The signatures go first, so 92160 bytes that begin with "BM" are decoded as a BMP and not as raw
// pixels.
std::optional<GreyImage> DecodeGrey(std::span<const std::uint8_t> data, std::string &error) {
    if (data.size() >= 2 && data[0] == 'P' && data[1] == '5') return DecodePgm(data, error);
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, error);
    if (data.size() == static_cast<std::size_t>(kSensorWidth * kSensorHeight))
        return GreyImage{kSensorWidth, kSensorHeight, {data.begin(), data.end()}};
    error = "not a PGM (P5), BMP or raw 256 x 360 image";
    return std::nullopt;
}

std::optional<GreyImage> ReadGrey(const std::filesystem::path &path, std::string &error) {
    const auto data = Slurp(path, error);
    if (!data) return std::nullopt;
    auto image = DecodeGrey(*data, error);
    // Decoder messages lack the path, so it is added here; those from Slurp already contain it.
    if (!image) error = path.string() + ": " + error;
    return image;
}

std::optional<GreyImage> ReadSensorImage(const std::filesystem::path &path, std::string &error) {
    auto image = ReadGrey(path, error);
    if (image && (image->width != kSensorWidth || image->height != kSensorHeight)) {
        error = path.string() + ": image is " + std::to_string(image->width) + " x " + std::to_string(image->height) +
                ", the sensor's size is 256 x 360";
        return std::nullopt;
    }
    return image;
}

bool WritePgm(const std::filesystem::path &path, const GreyImage &image, std::string &error) {
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
        error = "image size does not match its pixels";
        return false;
    }
    std::ofstream out(path, std::ios::binary);
    // The single newline after 255 is the byte that DecodePgm skips before the pixels.
    out << "P5\n" << image.width << ' ' << image.height << "\n255\n";
    out.write(reinterpret_cast<const char *>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    if (!out) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WritePng(const std::filesystem::path &path, const GreyImage &image, std::string &error) {
    return WritePngRows(path, image.width, image.height, PNG_COLOR_TYPE_GRAY, 1, image.pixels, error);
}

bool WritePng(const std::filesystem::path &path, const RgbImage &image, std::string &error) {
    return WritePngRows(path, image.width, image.height, PNG_COLOR_TYPE_RGB, 3, image.pixels, error);
}

}  // namespace imagefile
