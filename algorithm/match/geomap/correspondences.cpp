#include "match/geomap/map_work.h"

namespace ridgematch::geomap {
namespace {

constexpr std::uint32_t kMinVote = 270;
constexpr int kMaxUses = 2;
constexpr int kMaxAppended = 4 * kMaxMinutiae;  // two per template and two per query minutia

// The two best partners of a minutia by vote, the lower index first among equal
// votes, whatever the order of the offers; index -1 is none (or removed). Vote
// and index are ranked together as one key, the vote above the inverted index.
struct TwoBest {
    std::uint64_t key[2] = {0, 0};
    bool removed[2] = {false, false};

    static constexpr std::uint64_t kIndexBits = 8;
    static constexpr std::uint64_t kIndexMask = (1u << kIndexBits) - 1;

    // Offers come with votes above 0 and indices below 256.
    void Offer(int candidate, std::uint32_t v) {
        const std::uint64_t offered =
            (std::uint64_t{v} << kIndexBits) | (kIndexMask - static_cast<std::uint64_t>(candidate));
        if (offered > key[0]) {
            key[1] = key[0];
            key[0] = offered;
        } else if (offered > key[1]) {
            key[1] = offered;
        }
    }
    int Index(int k) const {
        return key[k] == 0 || removed[k] ? -1 : static_cast<int>(kIndexMask - (key[k] & kIndexMask));
    }
    std::uint32_t Vote(int k) const { return static_cast<std::uint32_t>(key[k] >> kIndexBits); }
    void Remove(int candidate) {
        for (int k = 0; k < 2; ++k)
            if (Index(k) == candidate) removed[k] = true;
    }
};

}  // namespace

int AllignA(GeoMapWork &work) {
    const int templateCount = work.templ.minutiae.count, queryCount = work.query.minutiae.count;
    TwoBest ofTemplate[kMaxMinutiae], ofQuery[kMaxMinutiae];
    const auto voted = work.Voted();
    for (std::size_t i = 0; i < voted.size(); ++i) {
        const std::uint32_t v = work.V2[i];
        if (v == 0) continue;
        ofTemplate[voted[i].templ].Offer(voted[i].query, v);
        ofQuery[voted[i].query].Offer(voted[i].templ, v);
    }
    tagST_HISTMAP &list = work.correspondences;
    list.count = 0;
    int uses[kMaxMinutiae] = {};
    auto append = [&](int t, int q) {
        list.Append({static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(q), work.V1[work.VotedCellOf(t, q)]});
        ++uses[q];
    };
    for (int t = 0; t < templateCount; ++t) {
        for (int k = 0; k < 2; ++k) {
            const int q = ofTemplate[t].Index(k);
            if (q < 0 || ofTemplate[t].Vote(k) < kMinVote) break;
            ofQuery[q].Remove(t);
            append(t, q);
        }
    }
    for (int q = 0; q < queryCount; ++q) {
        for (int k = 0; k < 2; ++k) {
            const int t = ofQuery[q].Index(k);
            if (t < 0) continue;  // taken in the first pass
            if (uses[q] >= kMaxUses || ofQuery[q].Vote(k) < kMinVote) break;
            append(t, q);
        }
    }
    // Stable counting sort by template minutia, then drop the entries of weight 0.
    const auto entries = list.Entries();
    Correspondence sorted[kMaxAppended];
    int next[kMaxMinutiae + 1] = {};
    for (const Correspondence &c : entries) ++next[c.templ + 1];
    for (int t = 0; t < kMaxMinutiae; ++t) next[t + 1] += next[t];
    for (const Correspondence &c : entries) sorted[next[c.templ]++] = c;
    const auto appended = static_cast<int>(entries.size());
    list.count = 0;
    for (int i = 0; i < appended; ++i)
        if (sorted[i].weight != 0) list.Append(sorted[i]);
    return static_cast<int>(list.count);
}

}  // namespace ridgematch::geomap
