// Placeholder until the matcher lands: no similarity.
#include "match/verify_match.h"

namespace ridgematch {

float VerifyMatch(std::uint8_t *, const std::uint8_t *, const std::uint8_t *) { return 0.0f; }

}  // namespace ridgematch
