/*
 * Turns two lists of scores into a curve of error rates and reads the summary figures off it. Both
 * lists are sorted once, so two binary searches per distinct score give the genuine scores below
 * that threshold and the impostor scores at or above it. The curve has to be complete first, since
 * the EER interval and the lowest FNMR are looked up in it.
 */
#include "error_rates.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fpeval {
namespace {

// Lowest FNMR among the points whose FMR does not exceed `limit`.
double LowestFnmr(const std::vector<OperatingPoint> &curve, double limit) {
    double best = 1.0;
    for (const OperatingPoint &p : curve)
        if (p.fmr <= limit) best = std::min(best, p.fnmr);
    return best;
}

}  // namespace

ErrorRates ComputeErrorRates(std::span<const double> genuine, std::span<const double> impostor) {
    std::vector<double> g(genuine.begin(), genuine.end()), i(impostor.begin(), impostor.end());
    std::ranges::sort(g);
    std::ranges::sort(i);
    std::vector<double> thresholds(g);
    thresholds.insert(thresholds.end(), i.begin(), i.end());
    std::ranges::sort(thresholds);
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    // Just above the highest score nothing is accepted. This adds a point with FMR 0 and FNMR 1,
    // so a limit of 0 finds a point too.
    thresholds.push_back(std::nextafter(thresholds.back(), std::numeric_limits<double>::infinity()));

    ErrorRates rates;
    const auto genuineCount = static_cast<double>(g.size()), impostorCount = static_cast<double>(i.size());
    for (const double t : thresholds) {
        const auto rejected = std::lower_bound(g.begin(), g.end(), t) - g.begin();
        const auto accepted = i.end() - std::lower_bound(i.begin(), i.end(), t);
        rates.curve.push_back(
            {t, static_cast<double>(accepted) / impostorCount, static_cast<double>(rejected) / genuineCount});
    }
    // FMR falls and FNMR rises with the threshold. t1 is the last point with
    // FNMR <= FMR, t2 the first with FNMR >= FMR; the EER lies between their rates.
    const auto &curve = rates.curve;
    std::size_t t1 = 0, t2 = curve.size() - 1;
    for (std::size_t k = 0; k < curve.size(); ++k)
        if (curve[k].fnmr <= curve[k].fmr) t1 = k;
    for (std::size_t k = curve.size(); k-- > 0;)
        if (curve[k].fnmr >= curve[k].fmr) t2 = k;
    const OperatingPoint &a = curve[t1], &b = curve[t2];
    // The point with the smaller sum of rates gives the interval. Genuine {0.3, 0.8, 0.9, 0.95}
    // and impostor {0.1, 0.5} put t1 at 0.5 (FNMR 0.25, FMR 0.5) and t2 at 0.8 (0.25, 0). The
    // second sum is smaller, so the interval is 0 to 0.25 and the EER 0.125.
    if (a.fnmr + a.fmr <= b.fnmr + b.fmr) {
        rates.eerLow = a.fnmr;
        rates.eerHigh = a.fmr;
    } else {
        rates.eerLow = b.fmr;
        rates.eerHigh = b.fnmr;
    }
    rates.eer = (rates.eerLow + rates.eerHigh) / 2;
    rates.fmr100 = LowestFnmr(curve, 0.01);
    rates.fmr1000 = LowestFnmr(curve, 0.001);
    rates.fmrZero = LowestFnmr(curve, 0.0);
    return rates;
}

}  // namespace fpeval
