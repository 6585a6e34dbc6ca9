// Comparison of two compressed minutiae records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "match/barmatch/match_info.h"

namespace ridgematch {

inline constexpr std::size_t kMatchWorkspaceSize = 329816;

// The blended score of the two stages (0 .. about 6000; 1536 is similarity 1.0),
// 0 when a record cannot be decoded or the query has no bars. `workspace` is
// prepared here; `result` receives the alignment.
int CompareRecords(barmatch::tagST_MatchInfoA &workspace, const std::uint8_t *query, const std::uint8_t *templ,
                   barmatch::tagST_MATCH_RESULT &result);

// Similarity 0.0 .. 1.0 of `query` against `templ`, using the caller's workspace
// of kMatchWorkspaceSize bytes.
float VerifyMatch(std::uint8_t *workspace, const std::uint8_t *query, const std::uint8_t *templ);

}  // namespace ridgematch
