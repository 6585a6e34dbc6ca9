// Second looks at the best groups: pruning the votes that contradict a group and
// regrouping what remains, and re-weighting the best group by the bar pairs
// that lie entirely inside it.
#pragma once

#include <cstdint>
#include <span>

#include "match/geomap/compatibility.h"
#include "match/geomap/groups.h"
#include "match/geomap/map_work.h"

namespace ridgematch::geomap {

// A buffer that serves group after group, grown as needed.
class GrowingRows {
public:
    // At least `count` entries; null when memory runs out.
    std::int16_t *Prepare(std::size_t count) {
        if (count > capacity_) {
            rows_ = WorkBuffer<std::int16_t>(count, Uninitialised{});
            capacity_ = rows_ ? count : 0;
        }
        return rows_.data();
    }

private:
    std::size_t capacity_ = 0;
    WorkBuffer<std::int16_t> rows_{0};
};

// Buffers of the group searches of one comparison, grown as needed.
struct GroupScratch {
    GroupMatrices matrices;
    GroupSearch search;
    GrowingRows templateRows, queryRows;  // the pruning's views of a group's members
};

// Zeroes the votes of `votes` (a copy of V2, per voted cell) that a member of
// `group` rejects. Returns 1 if at least one vote was removed, else 0.
int CompA(const GeoMapWork &work, std::span<std::uint32_t> votes, const tagST_HISTMAP &group, GroupScratch &scratch);

// Rewrites `group` with the mutual best pairs of the pruned votes (per voted
// cell), in template order, weighted by V1. Returns the new size.
int CompB(const GeoMapWork &work, std::span<const std::uint32_t> votes, tagST_HISTMAP &group);

// Prunes and regroups each held group in turn; a better raw value moves its
// group into the first slot. Returns the best raw value (never below `raw`).
int MainMatch(GeoMapWork &work, GroupScratch &scratch, const GeoMapTables &tables, int raw);

// Weighs each member of the first group by the candidate bar pairs whose both
// ends are members and scores the whole group. Returns the raw value.
int DeepMatch(GeoMapWork &work, GroupScratch &scratch, const GeoMapTables &tables);

}  // namespace ridgematch::geomap
