// The nearest neighbour of every minutia in each sector of relative angle: both
// matching stages pick their bars this way, one segment per mutual choice.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "match/lanes.h"
#include "record/memory.h"

namespace ridgematch {

template <int Sectors>
class SectorNeighbours {
    static_assert(Sectors <= 32);

public:
    // All sectors empty.
    explicit SectorNeighbours(int count) : SectorNeighbours(count, Uninitialised{}) {
        std::fill_n(keys_.data(), keys_.size(), kEmpty);
    }

    // Sector s keeps the nearest that `finer` holds in the sectors f with
    // coarser(f) == s: the nearest of a union of sectors is the nearest of their
    // nearest, and of two equally near the one with the lower index, as if the
    // offers had come to this table. `coarser` must map the sectors of `finer`,
    // in order, onto every sector of this table without going back, so that
    // each sector is written from its first finer sector on and needs no fill.
    template <int Finer, class Coarser>
    SectorNeighbours(const SectorNeighbours<Finer> &finer, int count, Coarser coarser)
        : SectorNeighbours(count, Uninitialised{}) {
        if (!Ready() || !finer.Ready()) return;
        std::fill_n(keys_.data() + static_cast<std::size_t>(count) * Sectors, kTail, kEmpty);
        for (int owner = 0; owner < count; ++owner) {
            const std::uint32_t *from = finer.keys_.data() + static_cast<std::size_t>(owner) * Finer;
            std::uint32_t *to = keys_.data() + static_cast<std::size_t>(owner) * Sectors;
            to[coarser(0)] = from[0];
            for (int f = 1; f < Finer; ++f)
                to[coarser(f)] = coarser(f) == coarser(f - 1) ? std::min(to[coarser(f)], from[f]) : from[f];
        }
    }

    struct Slot {
        int squared;  // squared distance, below 32768
        int neighbour;
        int angle;  // direction from the owner to the neighbour
    };

    bool Ready() const { return static_cast<bool>(keys_); }

    // Keeps the nearer offer; of two at the same distance, the earlier. Offers
    // come pair by pair, (i, j) for i < j in row order, so every minutia hears
    // from its neighbours in ascending index order: the earlier of two equally
    // near ones is the one with the lower index, and the smallest key below wins.
    void Offer(int owner, int sector, int neighbour, int angle, int squared) {
        std::uint32_t &key = keys_[static_cast<std::size_t>(owner) * Sectors + sector];
        const std::uint32_t offer = KeyOf(squared, neighbour, angle);
        key ^= (key ^ offer) & -static_cast<std::uint32_t>(offer < key);  // the smaller, without a branch
    }

    // The neighbour kept in a sector, or -1 when it is empty or the neighbour is
    // more than maxSquared (below 32768) away.
    int NeighbourWithin(int owner, int sector, int maxSquared) const {
        const Slot slot = SlotOf(keys_[static_cast<std::size_t>(owner) * Sectors + sector]);
        return slot.squared <= maxSquared ? slot.neighbour : -1;  // an empty key reads as farther
    }

    // Calls emit(owner, slot) for the occupied slots in owner and sector order,
    // once per segment: before emitting owner -> neighbour it empties the slot of
    // the neighbour (in sector reverseSector(owner, slot)) that holds the owner.
    // Stops when emit returns false.
    template <class ReverseSector, class Emit>
    void CollectSegments(int count, ReverseSector reverseSector, Emit emit) {
        for (int owner = 0; owner < count; ++owner) {
            const std::uint32_t *keys = keys_.data() + static_cast<std::size_t>(owner) * Sectors;
            for (std::uint32_t occupied = Occupied(keys); occupied != 0; occupied &= occupied - 1) {
                const Slot slot = SlotOf(keys[std::countr_zero(occupied)]);
                std::uint32_t &back =
                    keys_[static_cast<std::size_t>(slot.neighbour) * Sectors + reverseSector(owner, slot)];
                if (SlotOf(back).neighbour == owner) back = kEmpty;  // an empty key names no minutia
                if (!emit(owner, slot)) return;
            }
        }
    }

private:
    template <int>
    friend class SectorNeighbours;

    SectorNeighbours(int count, Uninitialised)
        : keys_(static_cast<std::size_t>(count) * Sectors + kTail, Uninitialised{}) {}

    static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};

    // Sectors are tested four at a time, so a table reads up to three keys
    // behind its last owner's row.
    static constexpr std::size_t kTail = (4 - Sectors % 4) % 4;

    // Bit s set when the sector s of the owner whose row starts at `keys` is occupied.
    static std::uint32_t Occupied(const std::uint32_t *keys) {
        constexpr std::uint32_t kAll = Sectors == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << Sectors) - 1;
        std::uint32_t empty = 0;
        for (int sector = 0; sector < Sectors; sector += 4)
            empty |= LaneBits(Load<Words4>(keys + sector) == Splat<Words4>(kEmpty)) << sector;
        return ~empty & kAll;
    }

    static constexpr std::uint32_t KeyOf(int squared, int neighbour, int angle) {
        return static_cast<std::uint32_t>(squared) << 15 | static_cast<std::uint32_t>(neighbour) << 8 |
               static_cast<std::uint32_t>(angle);
    }
    static constexpr Slot SlotOf(std::uint32_t key) {
        return {static_cast<int>(key >> 15), static_cast<int>((key >> 8) & 127), static_cast<int>(key & 255)};
    }

    WorkBuffer<std::uint32_t> keys_;
};

}  // namespace ridgematch
