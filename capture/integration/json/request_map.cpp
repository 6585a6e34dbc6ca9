#include "integration/json/request_map.h"

#include <rapidjson/document.h>

#include <utility>
#include <vector>

#include "integration/texts.h"

namespace fingerio::integration {
namespace {

// Strict UTF-8 (so that a description that repeats a value is valid JSON again), and
// an explicit stack instead of recursion however deep the request nests.
constexpr unsigned kParseFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

std::string TextOf(const rapidjson::Value &value) { return {value.GetString(), value.GetStringLength()}; }

}  // namespace

std::string RequestMap::Text(std::string_view name) const {
    const auto found = members_.find(name);
    return found == members_.end() ? std::string{} : found->second;
}

int RequestMap::Number(std::string_view name) const { return DecimalValue(Text(name)); }

RequestMap getKeyValueToMap(std::string_view json) {
    RequestMap map;
    rapidjson::Document document;
    document.Parse<kParseFlags>(json.data(), json.size());
    if (document.HasParseError() || !document.IsObject()) return map;
    // Objects in the order they appear, each member before the objects after it.
    using Member = rapidjson::Value::ConstMemberIterator;
    std::vector<std::pair<Member, Member>> open{{document.MemberBegin(), document.MemberEnd()}};
    while (!open.empty()) {
        auto &[next, end] = open.back();
        if (next == end) {
            open.pop_back();
            continue;
        }
        const auto &member = *next++;
        const rapidjson::Value &value = member.value;
        if (value.IsObject()) {
            open.emplace_back(value.MemberBegin(), value.MemberEnd());
        } else if (value.IsString()) {
            map.members_.try_emplace(TextOf(member.name), TextOf(value));
        } else if (value.IsInt64()) {
            map.members_.try_emplace(TextOf(member.name), std::to_string(value.GetInt64()));
        } else if (value.IsUint64()) {
            map.members_.try_emplace(TextOf(member.name), std::to_string(value.GetUint64()));
        }
    }
    return map;
}

}  // namespace fingerio::integration
