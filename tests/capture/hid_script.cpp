/*
 * Builds a module's frame around given content, working out its length and sum, so that tests can
 * script valid answers.
 */
#include "hid_script.h"

namespace testrig {

std::vector<std::uint8_t> ModuleFrame(std::uint8_t identifier, const std::vector<std::uint8_t> &content) {
    std::vector<std::uint8_t> frame{0x01, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, identifier};
    // Counts the two sum bytes as well: one content byte gives 3.
    const std::size_t length = content.size() + 2;
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length));
    frame.insert(frame.end(), content.begin(), content.end());
    unsigned sum = 0;
    for (std::size_t i = 6; i < frame.size(); ++i) sum += frame[i];
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    frame.push_back(static_cast<std::uint8_t>(sum));
    return frame;
}

}  // namespace testrig
