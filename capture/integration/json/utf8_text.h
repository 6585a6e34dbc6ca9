// UTF-8 texts that go into a reply: valid, and cut where a character ends.
#pragma once

#include <string>
#include <string_view>

namespace fingerio::integration {

// The text with every byte that does not belong to a valid UTF-8 character replaced
// by "?" (module texts are bytes of the module's choosing).
std::string ValidUtf8(std::string_view text);

// The longest start of a valid UTF-8 text that has at most `bytes` bytes.
std::string_view CutUtf8(std::string_view text, std::size_t bytes);

}  // namespace fingerio::integration
