// The template store: one feature record per user and finger name, and beside it every
// impression that the finger's enrolment took. The machine's own
// SQLite file (sqlite_store.h) is the default; a PostgreSQL database (postgres_store.h)
// is the store that many machines of an organisation share. Every operation stands on
// its own and may run on any thread, so the bus thread and a worker may use the store
// at the same time.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fpservice {

inline constexpr std::size_t kFeatureRecordSize = 512;
using FeatureRecord = std::array<std::uint8_t, kFeatureRecordSize>;

// How long an operation waits for rows that another connection has locked.
inline constexpr std::chrono::milliseconds kStoreBusyTimeout{3000};

// How many fingers one user id may have, unless the service is told otherwise: one
// name for each finger of two hands.
inline constexpr std::size_t kDefaultMaxFingers = 10;
// The most rows one listing reads, whatever the setting, so that a reply stays small.
inline constexpr std::size_t kMostFingersListed = 1000;
// The most enrolment impressions kept beside one finger's template.
inline constexpr std::size_t kMostImpressions = 8;

// Results of the writes, numbered as SQLite numbers them; the shared store answers with
// the same codes, so that callers and logs read one set.
inline constexpr int kStoreOk = 0;
inline constexpr int kStoreFailed = 1;        // a statement failed
inline constexpr int kStoreBusy = 5;          // locked past the time-out, or no answer in time
inline constexpr int kStoreUnreachable = 14;  // the file cannot be opened, the server not reached
inline constexpr int kFingerCapReached = 19;  // the user has the most fingers allowed

// One enrolled finger as the listings hand it out.
struct StoredFinger {
    std::string name;
    FeatureRecord record;  // the template: the enrolment's best impression
    // Every impression the enrolment took, in its order; none for a finger enrolled
    // before they were kept.
    std::vector<FeatureRecord> impressions{};
    bool operator==(const StoredFinger &) const = default;

    // What a verification may compare with: every impression, or the template alone
    // when none are kept.
    std::span<const FeatureRecord> AllImpressions() const;
};

// A stored value as a reader finds it: a blob or a value of another type.
struct StoredBytes {
    bool isBlob = false;
    std::span<const std::uint8_t> bytes;
};

class TemplateStore {
public:
    virtual ~TemplateStore() = default;

    // Stores the record and the enrolment's impressions (at most kMostImpressions),
    // replacing the finger of the same user and name with its impressions, in one
    // transaction. kStoreOk when stored; kFingerCapReached when it would be a finger
    // beyond the user's most; otherwise another code above. The store is as it was
    // unless the result is kStoreOk.
    virtual int SaveFinger(std::string_view userId, std::string_view fingerName, const FeatureRecord &record,
                           std::span<const FeatureRecord> impressions) const = 0;
    // The record alone, as a finger enrolled before impressions were kept.
    int SavePerson(std::string_view userId, std::string_view fingerName, const FeatureRecord &record) const {
        return SaveFinger(userId, fingerName, record, {});
    }
    // kStoreOk when the delete ran (also when nothing matched), else the failure. The
    // finger's impressions go with it, in the deletes below too.
    virtual int DeleteFinger(std::string_view userId, std::string_view fingerName) const = 0;
    virtual int DeleteUser(std::string_view userId) const = 0;
    virtual int DeleteAllPerson() const = 0;

    // Whether SavePerson would take a finger of that name for the user: its name is one
    // of the user's fingers already, or the user has fewer than the most allowed. A
    // store that cannot count says yes and lets the save report its failure.
    virtual bool HasRoomFor(std::string_view userId, std::string_view fingerName) const = 0;

    // The user's fingers in the order of enrolment, only those whose finger name the
    // service would accept and whose template is a whole feature record: a row that is
    // not (written by other software, or by an older service) is skipped and logged.
    // An empty list when the user has none; nothing when the store cannot be read.
    virtual std::optional<std::vector<StoredFinger>> GetFingers(std::string_view userId) const = 0;

    // Up to `most` user ids that have rows, in the order of their bytes, each after
    // `after` ("" from the start), so that a copy of the whole store goes page by page.
    // Nothing when the store cannot be read; an empty list after the last page.
    virtual std::optional<std::vector<std::string>> UserIdsAfter(std::string_view after, std::size_t most) const = 0;

    // What GetFingers hands out, by name or by record; nothing when the user has no
    // fingers or the store cannot be read, which callers take alike.
    std::optional<std::vector<std::string>> getFingerNames(std::string_view userId) const;
    std::optional<std::vector<FeatureRecord>> GetFingerTemplates(std::string_view userId) const;
};

// What both stores check the same way.
//
// The stored row as a finger to hand out, or nothing, logged by the row's id, when no
// enrolment of this service could have written it.
std::optional<StoredFinger> UsableFinger(std::int64_t rowId, std::string_view fingerName, bool isBlob,
                                         std::span<const std::uint8_t> templateBytes);

// A listing read as the rows of the fingers joined with their impressions: one row per
// impression, or one with none for a finger without, the rows of a finger together and
// its impressions in their order. Rows and impressions that no enrolment of this
// service could have written are skipped and logged.
class FingerListing {
public:
    void Add(std::int64_t rowId, std::string_view fingerName, StoredBytes record,
             const std::optional<StoredBytes> &impression);
    std::vector<StoredFinger> Take() && { return std::move(fingers_); }

private:
    std::vector<StoredFinger> fingers_;
    std::optional<std::int64_t> lastRow_;
    bool lastUsable_ = false;
};

// kStoreFailed, logged, when an enrolment hands more impressions than are kept; else kStoreOk.
int CheckImpressionCount(std::size_t impressions);
// kFingerCapReached, logged, when a user with `otherFingers` under other names than the
// one being saved may have no more; else kStoreOk.
int CheckFingerCap(std::int64_t otherFingers, std::size_t maxFingers);

}  // namespace fpservice
