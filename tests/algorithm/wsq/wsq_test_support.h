// Helpers shared by the WSQ tests: the reference streams beside the project and
// image comparison.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace wsqtest {

// The folder of reference streams (FP_WSQ_DIR overrides the configured one), or
// nothing when this machine lacks it.
inline std::optional<std::filesystem::path> ReferenceDir() {
    const char *over = std::getenv("FP_WSQ_DIR");
    const std::filesystem::path dir = over && *over ? over : FP_WSQ_REFERENCE_DIR;
    std::error_code ignored;
    if (std::filesystem::is_directory(dir, ignored)) return dir;
    return std::nullopt;
}

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline int LargestDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// Peak signal-to-noise ratio in dB of an 8-bit image against its original.
inline double Psnr(std::span<const std::uint8_t> original, std::span<const std::uint8_t> decoded) {
    double squares = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const double d = double(original[i]) - decoded[i];
        squares += d * d;
    }
    const double mse = squares / double(original.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

// A print-like test image: curved ridges about 9 pixels apart with some noise, on a
// light background towards the borders.
inline std::vector<std::uint8_t> RidgeImage(int width, int height, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const double cx = width * 0.45, cy = height * 0.55;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double r = std::hypot(x - cx, (y - cy) * 0.8);
            const double ridge = std::sin(r * 2 * 3.14159265 / 9.0 + 0.02 * x);
            const double contact = std::exp(-r * r / (0.5 * width * height));
            const double level = 200 - 90 * contact * (0.5 + 0.5 * ridge) + noise(random);
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
        }
    }
    return pixels;
}

}  // namespace wsqtest
