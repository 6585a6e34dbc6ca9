// doCommand: one JSON request in, one JSON reply out.
#include <cstring>
#include <mutex>
#include <string>

#include "fingerio/json_command.h"
#include "integration/json/command_table.h"
#include "integration/json/reply.h"
#include "integration/json/reply_output.h"
#include "integration/json/request_checks.h"
#include "integration/json/request_map.h"

namespace fingerio::integration {
namespace {

// The longest request read: the largest member a function takes (1843200 digits of
// data to encrypt) with room to spare.
constexpr std::size_t kMostRequestBytes = 4 * 1024 * 1024;
constexpr int kDefaultTimeout = 100;

// The functions share the library's session and buffers: one request at a time.
std::mutex gCommandLock;

const JsonFunction *FindFunction(std::string_view name) {
    for (const JsonFunction &function : JsonFunctions())
        if (function.funcName == name) return &function;
    return nullptr;
}

std::string Answer(const char *request) {
    const std::size_t length = request ? strnlen(request, kMostRequestBytes + 1) : 0;
    if (length > kMostRequestBytes)
        return makeErrorJson(kArgumentError, "Request is longer than " + std::to_string(kMostRequestBytes) + " bytes.");
    const RequestMap map = getKeyValueToMap({request ? request : "", length});
    if (auto refusal = CommonRefusal(map)) return makeErrorJson(kArgumentError, *refusal);
    const int timeout = map.Number("timeout") == 0 ? kDefaultTimeout : map.Number("timeout");
    const std::string funcName = map.Text("funcName");
    const JsonFunction *function = FindFunction(funcName);
    if (!function) return makeErrorJson(kArgumentError, "funcName is " + funcName + ",Invalid funcName.");
    return function->handler(map, timeout);
}

}  // namespace
}  // namespace fingerio::integration

using namespace fingerio::integration;

extern "C" {

void doCommand(int, int, char *pchInData, int iOutDataLen, char *pchOutData) {
    std::lock_guard lock(gCommandLock);
    WriteReply(Answer(pchInData), iOutDataLen, pchOutData);
}

int WTRC_GetFunction(int index, const char **funcName, const char **description) {
    const auto functions = JsonFunctions();
    if (index < 0 || static_cast<std::size_t>(index) >= functions.size()) return -1;
    if (funcName) *funcName = functions[static_cast<std::size_t>(index)].funcName.data();
    if (description) *description = functions[static_cast<std::size_t>(index)].description.data();
    return 0;
}

}  // extern "C"
