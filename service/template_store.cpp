/*
 * Turns the raw rows of a store into fingers that callers can use, and holds the limits on what a
 * save may add. FingerListing::Add has UsableFinger judge each new row id, then hangs the
 * impressions on the finger added last. getFingerNames and GetFingerTemplates reshape what the
 * virtual GetFingers returns. A rejected row or impression is logged and the listing goes on.
 */
#include "template_store.h"

#include <algorithm>

#include "argument_rules.h"
#include "store_log.h"

namespace fpservice {

std::optional<std::vector<std::string>> TemplateStore::getFingerNames(std::string_view userId) const {
    std::optional<std::vector<StoredFinger>> fingers = GetFingers(userId);
    if (!fingers || fingers->empty()) return std::nullopt;
    std::vector<std::string> names;
    for (StoredFinger &finger : *fingers) names.push_back(std::move(finger.name));
    return names;
}

std::optional<std::vector<FeatureRecord>> TemplateStore::GetFingerTemplates(std::string_view userId) const {
    std::optional<std::vector<StoredFinger>> fingers = GetFingers(userId);
    if (!fingers || fingers->empty()) return std::nullopt;
    std::vector<FeatureRecord> records;
    for (const StoredFinger &finger : *fingers) records.push_back(finger.record);
    return records;
}

std::optional<StoredFinger> UsableFinger(std::int64_t rowId, std::string_view fingerName, bool isBlob,
                                         std::span<const std::uint8_t> templateBytes) {
    const auto id = static_cast<long long>(rowId);
    if (const char *problem = TextProblem(ArgumentKind::kFingerName, fingerName)) {
        StoreLog("template store: row %lld skipped, its finger name: %s", id, problem);
        return std::nullopt;
    }
    // The matcher reads a whole record: a blob of another size is not one of ours.
    if (!isBlob || templateBytes.size() != kFeatureRecordSize) {
        StoreLog("template store: row %lld skipped, its template is %s of %zu bytes, not a record of %zu", id,
                 isBlob ? "a blob" : "no blob but a value", templateBytes.size(), kFeatureRecordSize);
        return std::nullopt;
    }
    StoredFinger finger{std::string(fingerName), {}};
    // The record is a fixed array, so this copy depends on the exact size test above; a longer
    // blob would overrun it.
    std::copy(templateBytes.begin(), templateBytes.end(), finger.record.begin());
    return finger;
}

// The span points into this finger, at the template itself when no impressions are kept, so it
// must not outlive the finger.
std::span<const FeatureRecord> StoredFinger::AllImpressions() const {
    if (impressions.empty()) return std::span(&record, 1);
    return impressions;
}

void FingerListing::Add(std::int64_t rowId, std::string_view fingerName, StoredBytes record,
                        const std::optional<StoredBytes> &impression) {
    // An empty lastRow_ differs from every id, so the first row opens a finger. Rows 7, 7, 9 give
    // two fingers, but 7, 9, 7 would give three.
    if (rowId != lastRow_) {
        lastRow_ = rowId;
        std::optional<StoredFinger> finger = UsableFinger(rowId, fingerName, record.isBlob, record.bytes);
        lastUsable_ = finger.has_value();
        if (finger) fingers_.push_back(std::move(*finger));
    }
    // Without lastUsable_, the impressions of a rejected row would land on the finger before it,
    // or back() would be called on an empty list.
    if (!lastUsable_ || !impression) return;
    std::vector<FeatureRecord> &kept = fingers_.back().impressions;
    const auto id = static_cast<long long>(rowId);
    if (!impression->isBlob || impression->bytes.size() != kFeatureRecordSize) {
        StoreLog("template store: an impression of row %lld skipped, not a record of %zu bytes", id,
                 kFeatureRecordSize);
        return;
    }
    // Impressions skipped for their size do not count towards this limit.
    if (kept.size() == kMostImpressions) {
        StoreLog("template store: row %lld has more than %zu impressions; the rest are skipped", id, kMostImpressions);
        return;
    }
    std::copy(impression->bytes.begin(), impression->bytes.end(), kept.emplace_back().begin());
}

int CheckImpressionCount(std::size_t impressions) {
    if (impressions <= kMostImpressions) return kStoreOk;
    StoreLog("template store: not saved, %zu impressions where at most %zu are kept", impressions, kMostImpressions);
    return kStoreFailed;
}

int CheckFingerCap(std::int64_t otherFingers, std::size_t maxFingers) {
    // With a cap of 10, nine other fingers pass and ten do not; replacing one of ten passes, as it
    // leaves nine others.
    if (otherFingers < static_cast<std::int64_t>(maxFingers)) return kStoreOk;
    StoreLog("template store: not saved, the user has %lld fingers already", static_cast<long long>(otherFingers));
    return kFingerCapReached;
}

}  // namespace fpservice
