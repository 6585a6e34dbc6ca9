/*
 * Builds synthetic minutiae records and the prints that go into them. A print is drawn as a list
 * of spaced minutiae, may be turned, shifted and jittered into a second list, and is then packed
 * into four-byte slots. Randomness comes from the caller's generator, so a seed and the order of
 * calls determine the result.
 */
#include "minutia_records.h"

#include <cmath>
#include <numbers>

namespace ridgematch::testing {

// Rounds to whole degrees and reverses the sense of turning: 64 becomes 90 and is stored as 270.
// Zero is handled apart because 360 is outside the stored range.
int StoredAngle(int direction) {
    const int degrees = (direction * 360 + 128) / 256;
    return degrees == 0 ? 0 : 360 - degrees;
}

void WriteSlot(Record &record, int slot, int x, int y, int storedAngle) {
    std::uint8_t *at = record.data() + 2 + 4 * slot;
    at[0] = static_cast<std::uint8_t>(x);
    at[1] = static_cast<std::uint8_t>(y & 255);
    at[2] = static_cast<std::uint8_t>(storedAngle & 255);
    // The ninth bits of y and the angle share this byte: y 300 and angle 270 store 44 and 14 as
    // low bytes, and 0xFF here.
    at[3] = static_cast<std::uint8_t>(0xFC | ((y >> 8) & 1) | (((storedAngle >> 8) & 1) << 1));
}

Record MakeRecord(const std::vector<Minutia> &minutiae, int quality) {
    Record record{};
    record[0] = 3;
    record[1] = static_cast<std::uint8_t>(minutiae.size());
    // Slots 0 to 99 fill bytes 2 to 401, right up to the quality byte at 402.
    for (std::size_t i = 0; i < minutiae.size() && i < 100; ++i)
        WriteSlot(record, static_cast<int>(i), minutiae[i].x, minutiae[i].y, StoredAngle(minutiae[i].direction));
    record[402] = static_cast<std::uint8_t>(quality);
    return record;
}

std::vector<Minutia> RandomPrint(std::mt19937 &random, int count, int spacing) {
    std::uniform_int_distribution<int> x(16, 239), y(16, 343), direction(0, 255);
    std::vector<Minutia> print;
    // Candidates too close to an accepted minutia are redrawn, so count and spacing must leave
    // enough room for the loop to end.
    while (static_cast<int>(print.size()) < count) {
        const Minutia m{x(random), y(random), direction(random)};
        bool clear = true;
        for (const Minutia &other : print)
            clear = clear && (m.x - other.x) * (m.x - other.x) + (m.y - other.y) * (m.y - other.y) >= spacing * spacing;
        if (clear) print.push_back(m);
    }
    return print;
}

std::vector<Minutia> Impression(const std::vector<Minutia> &print, std::mt19937 &random, int rotation, int cx, int cy,
                                int dx, int dy, int jitter) {
    std::uniform_int_distribution<int> shake(-jitter, jitter), turn(-2, 2);
    const double angle = 2 * std::numbers::pi * rotation / 256;
    std::vector<Minutia> moved;
    for (const Minutia &m : print) {
        const double rx = m.x - cx, ry = m.y - cy;
        const int x =
            static_cast<int>(std::lround(cx + rx * std::cos(angle) - ry * std::sin(angle))) + dx + shake(random);
        const int y =
            static_cast<int>(std::lround(cy + rx * std::sin(angle) + ry * std::cos(angle))) + dy + shake(random);
        // Dropped before the direction is drawn, so a lost minutia uses up two random numbers and
        // not three.
        if (x < 0 || x > 255 || y < 0 || y > 359) continue;
        moved.push_back({x, y, (m.direction + rotation + turn(random)) & 255});
    }
    return moved;
}

}  // namespace ridgematch::testing
