// The constant table block that g_pstFpCont points at. It gathers the tables of
// every stage, so it lives here at the top of the library, above all of them.
#include "tables/constant_tables.h"

#include "extract/extraction_tables.h"
#include "extract/neighbour_codes.h"
#include "match/geomap/tolerance_tables.h"
#include "match/match_tables.h"
#include "math/arctangent.h"
#include "math/integer_sqrt.h"

namespace ridgematch {
namespace {

constinit const FpConstantTables g_bData2{
    .atan240 = &kArctangent240,
    .atan256 = &kArctangent256,
    .squareRoots = &kSquareRoots,
    .contrastStretch = &kContrastStretch,
    .neighbourCodes = &kNeighbourCodes,
    .lineKernels = &kLineKernels,
    .ridgeDistance = &kRidgeDistanceTables,
    .enhancementKernels = &kEnhancementKernels,
    .trig = &kTrigTable,
    .floorSqrt = &kFloorSqrtTable,
    .geoMap = &geomap::kGeoMapTables,
};

}  // namespace

std::atomic<const FpConstantTables *> g_pstFpCont{nullptr};

void UseConstantTables() { g_pstFpCont.store(&g_bData2, std::memory_order_release); }

}  // namespace ridgematch
