// Hand-made compressed minutiae records for the comparison tests: minutiae given
// by position and direction (256ths of a turn, from +x toward +y), and simple
// transformations that turn one print into another impression of it.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "record/feature_record.h"

namespace ridgematch::testing {

struct Minutia {
    int x;
    int y;
    int direction;
};

using Record = std::array<std::uint8_t, kCompressedMinutiaeSize>;

// Angle as the record stores it: degrees 0..359, turning from +x toward -y.
int StoredAngle(int direction);

// A record holding the minutiae in slot order; each slot may also be written raw.
Record MakeRecord(const std::vector<Minutia> &minutiae, int quality = 100);
void WriteSlot(Record &record, int slot, int x, int y, int storedAngle);

// `count` minutiae at least `spacing` apart inside the image, with random
// directions.
std::vector<Minutia> RandomPrint(std::mt19937 &random, int count, int spacing = 18);

// Another impression: turned by `rotation` steps about (cx, cy), shifted, each
// minutia jittered by up to `jitter` pixels and 2 direction steps, those that
// leave the image dropped.
std::vector<Minutia> Impression(const std::vector<Minutia> &print, std::mt19937 &random, int rotation, int cx, int cy,
                                int dx, int dy, int jitter);

}  // namespace ridgematch::testing
