// The functions of the JSON interface: name, handler and description, in one table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "integration/json/request_map.h"

namespace fingerio::integration {

struct JsonFunction {
    std::string_view funcName;
    // Checks the request's members and answers it; `timeout` is the request's, in seconds.
    std::string (*handler)(const RequestMap &request, int timeout);
    std::string_view description;
};

std::span<const JsonFunction> JsonFunctions();

}  // namespace fingerio::integration
