#include "match/pair_direction.h"

#include "tables/constant_tables.h"

namespace ridgematch {

void MeasurePairDirections(const tagST_MPSetA &minutiae, PairDirections &directions) {
    const tagST_MPointA *points = minutiae.points;
    const ArctangentTable &atan = *ConstantTables().atan256;
    for (int i = 0; i < minutiae.count; ++i)
        for (int j = i + 1; j < minutiae.count; ++j)
            directions.forward[i][j] =
                static_cast<std::uint8_t>(PairDirection(atan, points[j].x - points[i].x, points[j].y - points[i].y));
}

}  // namespace ridgematch
