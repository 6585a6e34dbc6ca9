/*
 * Moves whole files between disk and memory in binary mode and picks an image format from the file
 * name. Failures come back as an empty optional or false with the reason in `error`, which is left
 * alone on success. WriteImage builds on HasExtension and, for raw pixels, on WriteBytes.
 */
#include "byte_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fptool {

std::optional<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path &path, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reaching the end is normal and does not set bad(). An empty file gives an empty vector, not
    // a failure.
    if (in.bad()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ReadBytesUpTo(const std::filesystem::path &path, std::size_t limit,
                                                       std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(limit);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(limit));
    // A file shorter than the limit sets the fail and end flags, so only bad() counts as an error.
    if (in.bad()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    // A 10-byte file read with limit 100 gives 10 bytes. A full result does not show whether more
    // follows, so a caller that refuses larger files must ask for one byte beyond its maximum.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool WriteBytes(const std::filesystem::path &path, std::span<const std::uint8_t> bytes, std::string &error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // This one check also covers a failed open or write, since the stream keeps its failed state.
    if (!out.flush()) {
        error = "cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Only the file's extension is lowered, so `extension` must be given in lower case with its dot.
bool HasExtension(const std::filesystem::path &path, const char *extension) {
    std::string actual = path.extension().string();
    std::transform(actual.begin(), actual.end(), actual.begin(), [](unsigned char c) { return std::tolower(c); });
    return actual == extension;
}

bool WriteImage(const std::filesystem::path &path, const imagefile::GreyImage &image, std::string &error) {
    if (HasExtension(path, ".png")) return imagefile::WritePng(path, image, error);
    if (HasExtension(path, ".raw")) return WriteBytes(path, image.pixels, error);
    return imagefile::WritePgm(path, image, error);
}

}  // namespace fptool
