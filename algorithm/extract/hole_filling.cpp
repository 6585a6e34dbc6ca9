// Filling of small white holes in the binary image: a breadth-first fill from each
// white pixel that gives up as soon as the region proves large.
#include <array>

#include "extract/stages.h"

namespace ridgematch {
namespace {

constexpr int kSmallHole = 30;  // regions of fewer pixels turn black
constexpr std::uint8_t kQueued = 1;
constexpr std::uint8_t kLarge = 2;

// Neighbours in the order left, right, up, down.
constexpr int kStepX[4] = {-1, 1, 0, 0};
constexpr int kStepY[4] = {0, 0, -1, 1};

void FillFrom(Image image, int startX, int startY) {
    std::array<int, kSmallHole> queue;
    int queued = 0, next = 0;
    bool large = false;
    queue[queued++] = startY * kImageWidth + startX;
    image[queue[0]] = kQueued;
    while (next < queued && !large) {
        const int at = queue[next++];
        const int x = at % kImageWidth, y = at / kImageWidth;
        for (int k = 0; k < 4 && !large; ++k) {
            const int nx = x + kStepX[k], ny = y + kStepY[k];
            if (nx < 0 || nx >= kImageWidth || ny < 0 || ny >= kImageHeight) continue;
            std::uint8_t &neighbour = image[ny * kImageWidth + nx];
            if (neighbour == kLarge) {
                large = true;
            } else if (neighbour == kWhite) {
                neighbour = kQueued;
                queue[queued++] = ny * kImageWidth + nx;
                large = queued >= kSmallHole;
            }
        }
    }
    const std::uint8_t mark = large ? kLarge : kBlack;
    for (int q = 0; q < queued; ++q) image[queue[q]] = mark;
}

}  // namespace

void PostProcForBinImage(Image image) {
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            std::uint8_t &pixel = image[y * kImageWidth + x];
            if (pixel != kWhite) continue;
            // A fill whose first look (to the left) meets a large region marks just
            // its start pixel: the common case inside valleys and background.
            if (x > 0 && image[y * kImageWidth + x - 1] == kLarge)
                pixel = kLarge;
            else
                FillFrom(image, x, y);
        }
    for (std::uint8_t &pixel : image)
        if (pixel != kBlack) pixel = kWhite;
}

}  // namespace ridgematch
