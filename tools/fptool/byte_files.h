// Whole files as bytes, and grey images written in the form their name asks for,
// for the compress and decompress commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imagefile/image_file.h"

namespace fptool {

std::optional<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path &path, std::string &error);
// At most `limit` bytes of the file: what a reader that refuses larger files needs to
// see one (a special file such as /dev/zero never ends).
std::optional<std::vector<std::uint8_t>> ReadBytesUpTo(const std::filesystem::path &path, std::size_t limit,
                                                       std::string &error);
bool WriteBytes(const std::filesystem::path &path, std::span<const std::uint8_t> bytes, std::string &error);

// PNG for ".png", raw pixels for ".raw", binary PGM otherwise.
bool WriteImage(const std::filesystem::path &path, const imagefile::GreyImage &image, std::string &error);

bool HasExtension(const std::filesystem::path &path, const char *extension);

}  // namespace fptool
