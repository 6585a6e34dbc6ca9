/*
 * Measures ridge spacing, contrast and coverage of a grey image from overlapping square blocks.
 * Measure first drops blocks that are too flat or have no common gradient direction. For the rest
 * it passes the block centre and the direction across the ridges to ProfilePeriod, and collects
 * period and contrast. The results are medians over these blocks, so a few odd ones barely move
 * them.
 */
#include "print_statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace synthtest {
namespace {

// Blocks overlap by half: a 256 x 360 image gives 15 x 21 = 315 of them.
constexpr int kBlock = 32;
constexpr int kStep = 16;
constexpr int kProfile = 48;  // samples across the ridges
constexpr int kAlong = 12;    // samples averaged along them
constexpr double kMinCoherence = 0.4;
constexpr double kMinDeviation = 12.0;

// Takes its own copy because nth_element reorders it. An even count gives the upper middle value,
// so 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Rounds to the nearest pixel and clamps to the edge, since profiles of blocks at the border reach
// outside the image.
double Grey(const imagefile::GreyImage &image, double x, double y) {
    const int ix = std::clamp(static_cast<int>(std::lround(x)), 0, image.width - 1);
    const int iy = std::clamp(static_cast<int>(std::lround(y)), 0, image.height - 1);
    return image.pixels[static_cast<std::size_t>(iy) * image.width + ix];
}

// Period of the grey profile across the ridges at (cx, cy): the first peak of its
// autocorrelation, refined by a parabola; 0 when there is none.
double ProfilePeriod(const imagefile::GreyImage &image, double cx, double cy, double nx, double ny) {
    std::vector<double> profile(kProfile);
    for (int i = 0; i < kProfile; ++i) {
        const double t = i - kProfile / 2.0;
        double sum = 0.0;
        for (int j = 0; j < kAlong; ++j) {
            const double s = j - kAlong / 2.0;
            // (nx, ny) points across the ridges and (-ny, nx) along them; averaging along them
            // evens out pores and noise.
            sum += Grey(image, cx + t * nx - s * ny, cy + t * ny + s * nx);
        }
        profile[i] = sum / kAlong;
    }
    const double mean = std::accumulate(profile.begin(), profile.end(), 0.0) / kProfile;
    // Without this the overall brightness would swamp the correlation and hide its peaks.
    for (double &p : profile) p -= mean;
    std::vector<double> correlation(kProfile / 2);
    for (int lag = 0; lag < kProfile / 2; ++lag)
        for (int i = 0; i + lag < kProfile; ++i) correlation[lag] += profile[i] * profile[i + lag];
    // Lags below 4 are not tried, and a peak must exceed a fifth of the value at lag 0, so weak
    // ripples are passed over.
    for (int lag = 4; lag + 1 < kProfile / 2; ++lag) {
        const double a = correlation[lag - 1], b = correlation[lag], c = correlation[lag + 1];
        if (b > a && b >= c && b > 0.2 * correlation[0]) {
            // With a = 6, b = 10, c = 8 at lag 9 the denominator is -6 and the shift 1/6, giving
            // about 9.17.
            const double denominator = a - 2.0 * b + c;
            return lag + (denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0);
        }
    }
    return 0.0;
}

}  // namespace

PrintStatistics Measure(const imagefile::GreyImage &image) {
    PrintStatistics stats;
    std::vector<double> periods, contrasts;
    int blocks = 0;
    for (int by = 0; by + kBlock <= image.height; by += kStep) {
        for (int bx = 0; bx + kBlock <= image.width; bx += kStep) {
            ++blocks;
            double vx = 0.0, vy = 0.0, energy = 0.0, sum = 0.0, sum2 = 0.0;
            std::vector<double> greys;
            for (int y = by + 1; y < by + kBlock - 1; ++y) {
                for (int x = bx + 1; x < bx + kBlock - 1; ++x) {
                    const double g = Grey(image, x, y);
                    const double gx = Grey(image, x + 1, y) - Grey(image, x - 1, y);
                    const double gy = Grey(image, x, y + 1) - Grey(image, x, y - 1);
                    // Gradients on the two flanks of a ridge point opposite ways and would cancel.
                    // Summed at twice their angle they reinforce each other: vx holds the sine
                    // part and vy the cosine part, hence the halved atan2(vx, vy) below.
                    vx += 2.0 * gx * gy;
                    vy += gx * gx - gy * gy;
                    energy += gx * gx + gy * gy;
                    sum += g;
                    sum2 += g * g;
                    greys.push_back(g);
                }
            }
            const double n = static_cast<double>(greys.size());
            // Rounding can push the variance of a flat block just below zero, which sqrt must not
            // see.
            const double deviation = std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
            const double coherence = energy > 0.0 ? std::hypot(vx, vy) / energy : 0.0;
            if (deviation < kMinDeviation || coherence < kMinCoherence) continue;
            const double normal = 0.5 * std::atan2(vx, vy);  // direction of the grey gradient
            const double period =
                ProfilePeriod(image, bx + kBlock / 2.0, by + kBlock / 2.0, std::cos(normal), std::sin(normal));
            // A block without a period still counts as foreground, because the share is taken from
            // contrasts.
            if (period > 0.0) periods.push_back(period);
            std::sort(greys.begin(), greys.end());
            contrasts.push_back(greys[greys.size() * 9 / 10] - greys[greys.size() / 10]);
        }
    }
    stats.foregroundShare = blocks > 0 ? static_cast<double>(contrasts.size()) / blocks : 0.0;
    stats.medianPeriod = Median(periods);
    stats.contrast = Median(contrasts);
    stats.meanGrey = std::accumulate(image.pixels.begin(), image.pixels.end(), 0.0) / image.pixels.size();
    return stats;
}

}  // namespace synthtest
