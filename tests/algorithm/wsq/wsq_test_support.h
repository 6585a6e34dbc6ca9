// Helpers shared by the WSQ tests: the reference streams beside the project and
// image comparison.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

}  // namespace wsqtest
