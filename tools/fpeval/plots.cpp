/*
 * Draws score distributions and ROC curves as SVG text. Both writers work in the same order on one
 * string stream: Begin opens the document with title and frame, grid and curves follow, then
 * Legend and AxisLabels, and Save closes the document and writes the file. Later elements cover
 * earlier ones, so the grid has to come before the curves. The y axis of SVG points down, which is
 * why heights are turned round as 1 minus a fraction.
 */
#include "plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace fpeval {
namespace {

constexpr double kWidth = 640, kHeight = 480;
constexpr double kLeft = 70, kRight = 20, kTop = 40, kBottom = 60;
// The frame is 550 wide and 380 high; the margins around it hold the title, tick labels and axis
// names.
constexpr double kPlotWidth = kWidth - kLeft - kRight, kPlotHeight = kHeight - kTop - kBottom;
constexpr const char *kColours[] = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad"};

// Titles and labels carry folder names, in which these characters would break the markup. Quotes
// stay as they are, so the result fits between tags but not inside an attribute.
std::string Escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Leaves the svg element open; Save writes its closing tag.
void Begin(std::ostringstream &svg, const std::string &title) {
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << kWidth / 2 << "\" y=\"24\" text-anchor=\"middle\" font-size=\"15\">" << Escape(title)
        << "</text>\n"
        << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << kPlotWidth << "\" height=\"" << kPlotHeight
        << "\" fill=\"none\" stroke=\"black\"/>\n";
}

// The y label is turned about its own anchor point (18, 230), so it stays in place and reads
// upwards.
void AxisLabels(std::ostringstream &svg, const std::string &x, const std::string &y) {
    svg << "<text x=\"" << kLeft + kPlotWidth / 2 << "\" y=\"" << kHeight - 15 << "\" text-anchor=\"middle\">"
        << Escape(x) << "</text>\n"
        << "<text x=\"18\" y=\"" << kTop + kPlotHeight / 2 << "\" text-anchor=\"middle\" transform=\"rotate(-90 18 "
        << kTop + kPlotHeight / 2 << ")\">" << Escape(y) << "</text>\n";
}

// Line k takes colour k % 4, so the labels must come in the order in which the curves are drawn.
void Legend(std::ostringstream &svg, std::span<const std::string> labels) {
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const double y = kTop + 18 + 18 * static_cast<double>(k);
        svg << "<line x1=\"" << kLeft + kPlotWidth - 230 << "\" y1=\"" << y - 4 << "\" x2=\""
            << kLeft + kPlotWidth - 205 << "\" y2=\"" << y - 4 << "\" stroke=\"" << kColours[k % 4]
            << "\" stroke-width=\"2\"/>\n"
            << "<text x=\"" << kLeft + kPlotWidth - 198 << "\" y=\"" << y << "\">" << Escape(labels[k]) << "</text>\n";
    }
}

// Has to be the last step, because nothing may follow the closing tag. error is set only on
// failure.
bool Save(const std::filesystem::path &path, const std::ostringstream &svg, std::string &error) {
    std::ofstream out(path);
    out << svg.str() << "</svg>\n";
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Logarithmic axis over decades 10^lowest .. 10^0, values below clamped.
struct LogAxis {
    // Must be negative, since Fraction divides by its opposite.
    int lowest;
    double Fraction(double value) const {
        // The logarithm of 0 is minus infinity, so a rate of 0 is drawn at the lower end. With
        // lowest -4, a value of 0.01 lies at (-2 + 4) / 4 = 0.5.
        const double v = std::max(value, std::pow(10.0, lowest));
        return (std::log10(v) - lowest) / -lowest;
    }
};

// Turns an exponent into a tick label: 0 gives 100% and -3 gives 0.1%.
std::string Percent(int decade) {
    const double value = 100 * std::pow(10.0, decade);
    char text[32];
    std::snprintf(text, sizeof text, value >= 1 ? "%.0f%%" : "%g%%", value);
    return text;
}

}  // namespace

bool WriteScoreHistogram(const std::filesystem::path &path, const std::string &title, std::span<const double> genuine,
                         std::span<const double> impostor, std::string &error) {
    constexpr int kBins = 50;
    auto shares = [](std::span<const double> scores) {
        std::vector<double> bins(kBins, 0.0);
        // Score 0.5 goes to bin 25. Score 1.0 would give 50, one past the end, so the clamp puts
        // it in bin 49.
        for (double s : scores) bins[std::clamp(static_cast<int>(s * kBins), 0, kBins - 1)] += 1;
        // Shares instead of counts make the two classes comparable, however different their sizes;
        // the lower bound of 1 covers an empty list.
        for (double &b : bins) b /= std::max<std::size_t>(scores.size(), 1);
        return bins;
    };
    const std::vector<double> classes[] = {shares(genuine), shares(impostor)};
    double top = 0;
    for (const auto &bins : classes) top = std::max(top, *std::max_element(bins.begin(), bins.end()));
    top = std::ceil(top * 10) / 10;
    if (top <= 0) top = 1;
    std::ostringstream svg;
    Begin(svg, title);
    for (int k = 0; k <= 10; ++k) {
        const double x = kLeft + kPlotWidth * k / 10;
        svg << "<line x1=\"" << x << "\" y1=\"" << kTop + kPlotHeight << "\" x2=\"" << x << "\" y2=\""
            << kTop + kPlotHeight + 5 << "\" stroke=\"black\"/>\n"
            << "<text x=\"" << x << "\" y=\"" << kTop + kPlotHeight + 18 << "\" text-anchor=\"middle\">" << k / 10.0
            << "</text>\n";
    }
    for (int k = 0; k <= 5; ++k) {
        const double y = kTop + kPlotHeight * (1 - k / 5.0);
        svg << "<line x1=\"" << kLeft << "\" y1=\"" << y << "\" x2=\"" << kLeft + kPlotWidth << "\" y2=\"" << y
            << "\" stroke=\"#dddddd\"/>\n"
            << "<text x=\"" << kLeft - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">" << Number(100 * top * k / 5)
            << "%</text>\n";
    }
    for (int c = 0; c < 2; ++c) {
        svg << "<polyline fill=\"none\" stroke=\"" << kColours[c] << "\" stroke-width=\"2\" points=\"";
        // Two points at the same height per bin, 11 units apart, draw the outline as steps.
        for (int b = 0; b < kBins; ++b) {
            const double y = kTop + kPlotHeight * (1 - classes[c][b] / top);
            svg << kLeft + kPlotWidth * b / kBins << "," << y << " " << kLeft + kPlotWidth * (b + 1) / kBins << "," << y
                << " ";
        }
        svg << "\"/>\n";
    }
    const std::string labels[] = {"genuine (" + std::to_string(genuine.size()) + ")",
                                  "impostor (" + std::to_string(impostor.size()) + ")"};
    Legend(svg, labels);
    AxisLabels(svg, "similarity", "share of comparisons");
    return Save(path, svg, error);
}

bool WriteRocCurves(const std::filesystem::path &path, const std::string &title, std::span<const Curve> curves,
                    std::string &error) {
    // The FMR axis covers 0.01% to 100%, the FNMR axis 0.1% to 100%.
    const LogAxis x{-4}, y{-3};
    std::ostringstream svg;
    Begin(svg, title);
    for (int d = x.lowest; d <= 0; ++d) {
        const double px = kLeft + kPlotWidth * x.Fraction(std::pow(10.0, d));
        svg << "<line x1=\"" << px << "\" y1=\"" << kTop << "\" x2=\"" << px << "\" y2=\"" << kTop + kPlotHeight
            << "\" stroke=\"#dddddd\"/>\n"
            << "<text x=\"" << px << "\" y=\"" << kTop + kPlotHeight + 18 << "\" text-anchor=\"middle\">" << Percent(d)
            << "</text>\n";
    }
    for (int d = y.lowest; d <= 0; ++d) {
        const double py = kTop + kPlotHeight * (1 - y.Fraction(std::pow(10.0, d)));
        svg << "<line x1=\"" << kLeft << "\" y1=\"" << py << "\" x2=\"" << kLeft + kPlotWidth << "\" y2=\"" << py
            << "\" stroke=\"#dddddd\"/>\n"
            << "<text x=\"" << kLeft - 6 << "\" y=\"" << py + 4 << "\" text-anchor=\"end\">" << Percent(d)
            << "</text>\n";
    }
    // Where FMR equals FNMR.
    svg << "<polyline fill=\"none\" stroke=\"#999999\" stroke-dasharray=\"4 4\" points=\"";
    // Equal factors are equal steps on a logarithmic axis, so the line is straight. As the axes
    // span different ranges, it starts a quarter of the way along the x axis, not in the corner.
    for (double v = 1e-3; v <= 1.0001; v *= 1.2)
        svg << kLeft + kPlotWidth * x.Fraction(v) << "," << kTop + kPlotHeight * (1 - y.Fraction(v)) << " ";
    svg << "\"/>\n";
    std::vector<std::string> labels;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        svg << "<polyline fill=\"none\" stroke=\"" << kColours[c % 4] << "\" stroke-width=\"2\" points=\"";
        // The points come in ascending threshold order, so the line runs from the lower right (FMR
        // 1, FNMR 0) to the upper left (FMR 0, FNMR 1), with zero rates held at the edge.
        for (const OperatingPoint &p : curves[c].rates->curve)
            svg << kLeft + kPlotWidth * x.Fraction(p.fmr) << "," << kTop + kPlotHeight * (1 - y.Fraction(p.fnmr))
                << " ";
        svg << "\"/>\n";
        labels.push_back(curves[c].label);
    }
    Legend(svg, labels);
    AxisLabels(svg, "false match rate (FMR)", "false non-match rate (FNMR)");
    return Save(path, svg, error);
}

}  // namespace fpeval
