/*
 * Builds and reads NIST_COM text. ParseFields breaks the text into name and value pairs;
 * MakeNistComment merges the caller's pairs with the encoder's own and counts them afresh, while
 * NistPpi looks up a single value among them.
 */
#include "wsq/nist_comment.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>
#include <vector>

namespace ridgematch::wsq {
namespace {

constexpr std::string_view kNistCom = "NIST_COM";

using Field = std::pair<std::string, std::string>;

// Splits "NAME VALUE" lines; a line without a value keeps an empty one.
std::vector<Field> ParseFields(std::string_view text) {
    std::vector<Field> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // Only the first space separates, so a value may itself contain spaces. Without a space,
        // substr(0, npos) takes the whole line as the name.
        const std::size_t space = line.find(' ');
        fields.emplace_back(std::string(line.substr(0, space)),
                            space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1)));
    }
    return fields;
}

}  // namespace

bool IsNistComment(std::string_view text) { return text.starts_with(kNistCom); }

std::string MakeNistComment(const NistAttributes &attributes, std::string_view callerText) {
    char bitRate[32];
    std::snprintf(bitRate, sizeof bitRate, "%f", static_cast<double>(attributes.bitRate));
    const std::array<Field, 8> own{{
        {"PIX_WIDTH", std::to_string(attributes.width)},
        {"PIX_HEIGHT", std::to_string(attributes.height)},
        {"PIX_DEPTH", std::to_string(attributes.depth)},
        {"PPI", std::to_string(attributes.ppi)},
        {"LOSSY", "1"},
        {"COLORSPACE", "GRAY"},
        {"COMPRESSION", "WSQ"},
        {"WSQ_BITRATE", bitRate},
    }};
    std::vector<Field> fields;
    // Caller text of any other kind contributes nothing to the result.
    if (IsNistComment(callerText)) {
        for (Field &field : ParseFields(callerText)) {
            // The caller's count line is dropped as well, since a new one is written below.
            bool replaced = field.first == kNistCom;
            for (const Field &mine : own) replaced = replaced || field.first == mine.first;
            if (!replaced) fields.push_back(std::move(field));
        }
    }
    fields.insert(fields.end(), own.begin(), own.end());

    // The count includes this line itself: without caller fields, 8 + 1 gives "NIST_COM 9".
    std::string text = std::string(kNistCom) + ' ' + std::to_string(fields.size() + 1);
    for (const Field &field : fields) {
        text += '\n';
        text += field.first;
        if (!field.second.empty()) text += ' ' + field.second;
    }
    return text;
}

int NistPpi(std::string_view text) {
    for (const Field &field : ParseFields(text)) {
        if (field.first != "PPI") continue;
        int ppi = -1;
        const char *first = field.second.data();
        // The first PPI field decides. from_chars stops at the first character that is no digit,
        // so "500 dpi" gives 500, while an empty value gives -1.
        return std::from_chars(first, first + field.second.size(), ppi).ec == std::errc() ? ppi : -1;
    }
    return -1;
}

}  // namespace ridgematch::wsq
