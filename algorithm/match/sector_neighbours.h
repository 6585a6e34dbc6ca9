// The nearest neighbour of every minutia in each sector of relative angle: both
// matching stages pick their bars this way, one segment per mutual choice.
#pragma once

#include <cstdint>

#include "record/memory.h"

namespace ridgematch {

template <int Sectors>
class SectorNeighbours {
public:
    explicit SectorNeighbours(int count) : slots_(static_cast<std::size_t>(count) * Sectors) {}

    struct Slot {
        std::int32_t squared;  // squared distance; 0 marks an empty slot (offers start at 400)
        std::int16_t neighbour;
        std::uint8_t angle;  // direction from the owner to the neighbour
    };

    bool Ready() const { return static_cast<bool>(slots_); }

    // Keeps the nearer offer; of two at the same distance, the earlier.
    void Offer(int owner, int sector, int neighbour, int angle, int squared) {
        Slot &slot = At(owner, sector);
        if (slot.squared != 0 && slot.squared <= squared) return;
        slot = {squared, static_cast<std::int16_t>(neighbour), static_cast<std::uint8_t>(angle)};
    }

    Slot &At(int owner, int sector) const { return slots_[owner * Sectors + sector]; }

    // Calls emit(owner, slot) for the occupied slots in owner and sector order,
    // once per segment: before emitting owner -> neighbour it empties the slot of
    // the neighbour (in sector reverseSector(owner, slot)) that holds the owner.
    // Stops when emit returns false.
    template <class ReverseSector, class Emit>
    void CollectSegments(int count, ReverseSector reverseSector, Emit emit) const {
        for (int owner = 0; owner < count; ++owner) {
            for (int sector = 0; sector < Sectors; ++sector) {
                const Slot &slot = At(owner, sector);
                if (slot.squared == 0) continue;
                Slot &back = At(slot.neighbour, reverseSector(owner, slot));
                if (back.squared != 0 && back.neighbour == owner) back.squared = 0;
                if (!emit(owner, slot)) return;
            }
        }
    }

private:
    WorkBuffer<Slot> slots_;
};

}  // namespace ridgematch
