// The score distributions and ROC curves of an evaluation as SVG pictures.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "error_rates.h"

namespace fpeval {

struct Curve {
    std::string label;
    const ErrorRates *rates;
};

// Histograms of genuine and impostor scores (share of each class per bin).
bool WriteScoreHistogram(const std::filesystem::path &path, const std::string &title, std::span<const double> genuine,
                         std::span<const double> impostor, std::string &error);

// FNMR against FMR, both on logarithmic axes, one line per curve.
bool WriteRocCurves(const std::filesystem::path &path, const std::string &title, std::span<const Curve> curves,
                    std::string &error);

}  // namespace fpeval
