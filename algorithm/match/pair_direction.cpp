#include "match/pair_direction.h"

#include "tables/constant_tables.h"

namespace ridgematch {
namespace {

OffsetSteps MakeOffsetSteps(const ArctangentTable &atan) {
    OffsetSteps steps{};
    for (int b = 0; b < OffsetSteps::kHeight; ++b)
        for (int a = 0; a < OffsetSteps::kWidth; ++a)
            steps.step[b][a] = static_cast<std::uint8_t>(FirstQuadrantStep(atan, a, b));
    return steps;
}

}  // namespace

const OffsetSteps &ImageOffsetSteps() {
    static const OffsetSteps steps = MakeOffsetSteps(*ConstantTables().atan256);
    return steps;
}

}  // namespace ridgematch
