// The members of a JSON request by name.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace fingerio::integration {

// Every string and integer member (integers as decimal text) of the request object and
// of the objects inside it, at any depth, as if they stood at the top; the first
// occurrence of a name wins. Other values are ignored; a text that is not a JSON object
// gives no members.
class RequestMap {
public:
    // The member's text, or an empty text when it is absent.
    std::string Text(std::string_view name) const;
    // The member's decimal value (0 when absent or not a number).
    int Number(std::string_view name) const;

private:
    friend RequestMap getKeyValueToMap(std::string_view json);
    std::map<std::string, std::string, std::less<>> members_;
};

RequestMap getKeyValueToMap(std::string_view json);

}  // namespace fingerio::integration
