// Comparison of two compressed minutiae records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ridgematch {

inline constexpr std::size_t kMatchWorkspaceSize = 329816;

// Similarity 0.0 .. 1.0 of `query` against `templ`, using the caller's workspace
// of kMatchWorkspaceSize bytes.
float VerifyMatch(std::uint8_t *workspace, const std::uint8_t *query, const std::uint8_t *templ);

}  // namespace ridgematch
