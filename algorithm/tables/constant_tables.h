// The library's constant tables, reached through g_pstFpCont. Each table is
// defined (mostly computed by the compiler from its rule) beside the code that
// owns the rule; this aggregate only points at them. The aggregate is filled in at
// the top of the library (api/constant_tables.cpp), above every stage it gathers,
// so that the stages, math included, can read through this header without
// depending on each other. FP_Begin sets the pointer through UseConstantTables, and
// every table lookup of extraction and comparison goes through it, so internal
// callers (tests, tools) call UseConstantTables first.
#pragma once

#include <atomic>

namespace ridgematch {

struct ArctangentTable;
struct SquareRootTable;
struct ContrastStretchTable;
struct NeighbourCodeTables;
struct LineKernelTable;
struct RidgeDistanceTables;
struct EnhancementKernelTable;
struct TrigTable;
struct FloorSqrtTable;
namespace geomap {
struct GeoMapTables;
}

struct FpConstantTables {
    const ArctangentTable *atan240;
    const ArctangentTable *atan256;
    const SquareRootTable *squareRoots;
    // Extraction
    const ContrastStretchTable *contrastStretch;
    const NeighbourCodeTables *neighbourCodes;
    const LineKernelTable *lineKernels;
    const RidgeDistanceTables *ridgeDistance;
    const EnhancementKernelTable *enhancementKernels;
    // Comparison
    const TrigTable *trig;               // template rotation
    const FloorSqrtTable *floorSqrt;     // bar lengths
    const geomap::GeoMapTables *geoMap;  // tolerances of the geometric map
};

// Null until the first FP_Begin; never cleared.
extern std::atomic<const FpConstantTables *> g_pstFpCont;

// Points g_pstFpCont at the tables (idempotent, safe from several threads).
void UseConstantTables();

inline const FpConstantTables &ConstantTables() { return *g_pstFpCont.load(std::memory_order_acquire); }

}  // namespace ridgematch
