// The checks a request passes before its function runs: each names a member, what it
// must be, and how a refusal describes the value found.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "integration/json/request_map.h"

namespace fingerio::integration {

struct NumberCheck {
    std::string_view member;
    bool (*accepts)(int value);
    std::string_view before;  // the description is before + value + after
    std::string_view after;
};

// The description of the first check the request fails, in the order given.
std::optional<std::string> FirstRefusal(const RequestMap &request, std::span<const NumberCheck> checks);

// The checks every request passes (devKind, devBrand, companyCode).
std::optional<std::string> CommonRefusal(const RequestMap &request);

bool RequestKeyIdInRange(int id);

inline constexpr NumberCheck kMainKeyIdCheck{"mainKeyId", RequestKeyIdInRange, "Main key is ",
                                             " , out of the range of 21 ~ 40."};
inline constexpr NumberCheck kWorkKeyIdCheck{"workKeyId", RequestKeyIdInRange, "Work key is ",
                                             " , out of the range of 21 ~ 40."};

}  // namespace fingerio::integration
