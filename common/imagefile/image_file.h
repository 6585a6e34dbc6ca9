// Reading and writing grey images for the simulator, the tools, the benchmarks and the
// tests: binary PGM, 8-bit BMP (palette or grey), raw 256 x 360 bytes, and PNG output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imagefile {

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row by row from the top
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // R, G, B per pixel, row by row from the top
};

// Reads PGM (P5), BMP (8, 24 or 32 bits) or a raw file of exactly 92160 bytes
// (taken as 256 x 360). On failure returns nothing and sets `error`.
std::optional<GreyImage> ReadGrey(const std::filesystem::path &path, std::string &error);
// The same for the bytes of such a file.
std::optional<GreyImage> DecodeGrey(std::span<const std::uint8_t> data, std::string &error);

// Reads an image and checks it is 256 x 360, the sensor's size.
std::optional<GreyImage> ReadSensorImage(const std::filesystem::path &path, std::string &error);

bool WritePgm(const std::filesystem::path &path, const GreyImage &image, std::string &error);
bool WritePng(const std::filesystem::path &path, const GreyImage &image, std::string &error);
bool WritePng(const std::filesystem::path &path, const RgbImage &image, std::string &error);

}  // namespace imagefile
