// The FP_ functions of feature records: version, start and end, extraction,
// quality, empty records and comparison.
#include <cstring>

#include "api/library_state.h"
#include "extract/extract.h"
#include "match/verify_match.h"
#include "record/feature_record.h"
#include "record/memory.h"
#include "ridgematch.h"

namespace ridgematch {

// A plain flag, not a count: one FP_End ends the library however many FP_Begin calls came before
// it.
std::atomic<int> g_nInitFlag{0};

namespace {

// Starts zeroed, so bytes that extraction or unpacking leaves unwritten have a fixed value.
struct CompressedRecord {
    std::uint8_t bytes[kCompressedMinutiaeSize] = {};
};

// Keeps only the pointer and reads no pixel, which is why callers may build the description before
// or after their null checks. The pixels must outlive it.
tagFpImage DescribeImage(const unsigned char *pixels) { return tagFpImage{FP_IMAGE_WIDTH, FP_IMAGE_HEIGHT, pixels}; }

}  // namespace
}  // namespace ridgematch

using namespace ridgematch;

extern "C" {

// Works without FP_Begin. Writes exactly four characters and no terminating zero, so the caller
// must not treat the buffer as a C string unless it adds one.
int FP_GetVersion(unsigned char *code) {
    if (!code) return kFpBadArgument;
    std::memcpy(code, "1503", 4);
    return kFpSuccess;
}

int FP_Begin(void) {
    if (!IsInitialised()) {
        // The tables must be published before the flag. The release store of the flag pairs with
        // the acquire load in IsInitialised, so a thread that sees 1 also sees the table pointer.
        UseConstantTables();
        g_nInitFlag.store(1, std::memory_order_release);
    }
    return kFpSuccess;
}

int FP_End(void) {
    // The table pointer stays set, so a call that has already passed its check on another thread
    // still finds its tables.
    g_nInitFlag.store(0, std::memory_order_release);
    return kFpSuccess;
}

int FP_FeatureExtract(unsigned char cScannerType, unsigned char cFingerCode, const unsigned char *pFingerImgBuf,
                      unsigned char *pFeatureData) {
    const tagFpImage image = DescribeImage(pFingerImgBuf);
    CompressedRecord compressed;
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pFingerImgBuf || !pFeatureData) return kFpBadArgument;
    ReferencePoints points;
    // A record without minutiae is written first. If extraction fails it remains the result and
    // the function still returns kFpSuccess; otherwise the second call overwrites it.
    MakeIDFpDataFromOwnFeature(cScannerType, nullptr, cFingerCode, points, pFeatureData, 0);
    if (MakeFeatImplA(&image, compressed.bytes, &points) == 0)
        MakeIDFpDataFromOwnFeature(cScannerType, compressed.bytes, cFingerCode, points, pFeatureData, 0);
    return kFpSuccess;
}

int FP_GetQualityScore(const unsigned char *pFingerImgBuf, unsigned char *pnScore) {
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pFingerImgBuf || !pnScore) return kFpBadArgument;
    *pnScore = 0;
    ReferencePoints points;
    const tagFpImage image = DescribeImage(pFingerImgBuf);
    CompressedRecord compressed;
    // A failed extraction returns the same code as a missing FP_Begin, but here the score has
    // already been set to 0.
    if (MakeFeatImplA(&image, compressed.bytes, &points) != 0) return kFpNotInitialised;
    *pnScore = QualityFromExtraction(compressed.bytes[compressed::kExtractionQuality]);
    return kFpSuccess;
}

int FP_GenFeatureFromEmpty1(unsigned char cScannerType, unsigned char cFingerCode, unsigned char *pFeatureData) {
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pFeatureData) return kFpBadArgument;
    return MakeIDFpDataFromOwnFeature(cScannerType, nullptr, cFingerCode, ReferencePoints{}, pFeatureData, 1);
}

int FP_GenFeatureFromEmpty2(unsigned char cFingerCode, unsigned char *pFeatureData) {
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pFeatureData) return kFpBadArgument;
    // There is no scanner type to pass on, so 0xFF takes its place; the last argument, 2 instead
    // of 1, separates this kind of empty record from the other.
    return MakeIDFpDataFromOwnFeature(0xFF, nullptr, cFingerCode, ReferencePoints{}, pFeatureData, 2);
}

int FP_FeatureMatch(const unsigned char *pFeatureData1, const unsigned char *pFeatureData2, float *pfSimilarity) {
    if (!IsInitialised()) return kFpNotInitialised;
    if (!pFeatureData1 || !pFeatureData2 || !pfSimilarity) return kFpBadArgument;
    *pfSimilarity = 0.0f;
    CompressedRecord query, templ;
    int queryCount = 0, templateCount = 0;
    // The first record is the query and the second the template. An unreadable record is reported
    // before an empty one, and in both cases the similarity stays 0.
    if (MakeOwnFeatureFromIDFpData(pFeatureData1, query.bytes, &queryCount) != 1) return kFpBadArgument;
    if (MakeOwnFeatureFromIDFpData(pFeatureData2, templ.bytes, &templateCount) != 1) return kFpBadArgument;
    if (queryCount == 0 || templateCount == 0) return kFpNoMinutiae;
    WorkBuffer<std::uint8_t> workspace(kMatchWorkspaceSize, Uninitialised{});
    if (!workspace) return kFpNoMemory;
    *pfSimilarity = VerifyMatch(workspace.data(), query.bytes, templ.bytes);
    return kFpSuccess;
}

}  // extern "C"
