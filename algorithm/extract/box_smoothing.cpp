// Box means with running sums: column sums over the rows of the window, kept up to
// date by adding the row that enters and subtracting the one that leaves, and
// row sums over those. Results overwrite rows that later windows still need, so
// the original rows of the current window are saved in a ring.
#include <algorithm>

#include "extract/stages.h"
#include "record/memory.h"

namespace ridgematch {
namespace {

// floor(s / d) by a multiply and a shift, exact for 2 <= d < 2^16 and 0 <= s < 2^24:
// with m = floor(2^40 / d) + 1 the error s * (m * d - 2^40) / (d * 2^40) stays
// below 1 / d.
class Divider {
public:
    Divider() = default;
    explicit Divider(std::uint32_t d) : multiplier_((std::uint64_t{1} << 40) / d + 1) {}
    std::uint32_t operator()(std::uint32_t s) const { return static_cast<std::uint32_t>((s * multiplier_) >> 40); }

private:
    std::uint64_t multiplier_ = 0;
};

// The window of pixel x spans columns max(0, x - n) .. min(W - 1, x + n).
int WindowWidth(int x, int n, int size) { return std::min(size - 1, x + n) - std::max(0, x - n) + 1; }

// Values must stay within 0..255 so that window sums stay below 2^24; the mean
// over rows x columns is taken as the mean over columns of the mean over rows
// (floor(floor(s / r) / c) = floor(s / (r * c))).
template <typename T, typename Finish>
int SmoothBox(T *data, int n, Finish finish) {
    const int ringRows = std::min(n + 1, kImageHeight);
    WorkBuffer<T> ring(static_cast<std::size_t>(ringRows) * kImageWidth);
    WorkBuffer<std::int32_t> columns(kImageWidth);
    WorkBuffer<Divider> byWidth(kImageWidth);
    if (!ring || !columns || !byWidth) return kNoMemory;
    for (int x = 0; x < kImageWidth; ++x) byWidth[x] = Divider(WindowWidth(x, n, kImageWidth));

    auto addRow = [&](const T *row, int sign) {
        for (int x = 0; x < kImageWidth; ++x) columns[x] += sign * static_cast<std::int32_t>(row[x]);
    };
    for (int y = 0; y <= std::min(n, kImageHeight - 1); ++y) addRow(data + y * kImageWidth, 1);

    for (int y = 0; y < kImageHeight; ++y) {
        T *row = data + y * kImageWidth;
        const Divider byRows(WindowWidth(y, n, kImageHeight));
        T *saved = ring.data() + (y % ringRows) * kImageWidth;
        std::copy(row, row + kImageWidth, saved);

        std::int32_t sum = 0;
        for (int x = 0; x <= std::min(n, kImageWidth - 1); ++x) sum += columns[x];
        for (int x = 0; x < kImageWidth; ++x) {
            row[x] = finish(static_cast<std::int32_t>(byWidth[x](byRows(static_cast<std::uint32_t>(sum)))));
            if (x + n + 1 < kImageWidth) sum += columns[x + n + 1];
            if (x - n >= 0) sum -= columns[x - n];
        }

        if (y + n + 1 < kImageHeight) addRow(data + (y + n + 1) * kImageWidth, 1);
        if (y - n >= 0) addRow(ring.data() + ((y - n) % ringRows) * kImageWidth, -1);
    }
    return 0;
}

}  // namespace

int Smoothing2n1x2n1(Image image, int n) {
    return SmoothBox(image.data(), n, [](std::int32_t mean) { return static_cast<std::uint8_t>(mean); });
}

int SmoothingA(Image image) { return Smoothing2n1x2n1(image, 1); }

int Smoothing2n1x2n1Int(std::span<std::int32_t, kImageSize> values) {
    return SmoothBox(values.data(), 127, [](std::int32_t mean) { return mean & 255; });
}

void SmoothingA1(ConstImage source, Image destination) {
    std::copy(source.begin(), source.end(), destination.begin());
    for (int y = 1; y < kImageHeight - 1; ++y) {
        const std::uint8_t *p = source.data() + y * kImageWidth;
        std::uint8_t *out = destination.data() + y * kImageWidth;
        for (int x = 1; x < kImageWidth - 1; ++x)
            out[x] = static_cast<std::uint8_t>(
                (4 * p[x] + p[x - 1] + p[x + 1] + p[x - kImageWidth] + p[x + kImageWidth]) / 8);
    }
}

}  // namespace ridgematch
