/*
 * Lists the images of a folder and splits each file name into finger and impression number.
 * ReadImageSet offers every regular file to ParseImageName, drops those it refuses and sorts the
 * rest, because a directory iterator gives no fixed order.
 */
#include "image_set.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace fpeval {

std::optional<Impression> ParseImageName(const std::filesystem::path &path) {
    const std::string stem = path.stem().string();
    // The last underscore counts, so left_index_3.bmp is impression 3 of finger left_index.
    const auto separator = stem.rfind('_');
    if (separator == std::string::npos || separator == 0 || separator + 1 == stem.size()) return std::nullopt;
    int impression = 0;
    const char *first = stem.data() + separator + 1, *last = stem.data() + stem.size();
    const auto [end, error] = std::from_chars(first, last, impression);
    // The number must fill the rest of the stem: a_3x stops before the end and is refused, as is a
    // number too large for int.
    if (error != std::errc() || end != last || impression < 0) return std::nullopt;
    return Impression{path, stem.substr(0, separator), impression};
}

std::optional<ImageSet> ReadImageSet(const std::filesystem::path &folder, std::string &error) {
    std::error_code code;
    std::filesystem::directory_iterator entries(folder, code);
    if (code) {
        error = "cannot read folder " + folder.string() + ": " + code.message();
        return std::nullopt;
    }
    ImageSet set;
    set.name = std::filesystem::absolute(folder).lexically_normal().filename().string();
    // A path with a trailing slash, such as sets/a/, has an empty last component; its parent path
    // then yields the name a.
    if (set.name.empty())
        set.name = std::filesystem::absolute(folder).lexically_normal().parent_path().filename().string();
    for (const auto &entry : entries) {
        if (!entry.is_regular_file(code)) continue;
        if (auto impression = ParseImageName(entry.path())) set.images.push_back(std::move(*impression));
    }
    std::ranges::sort(set.images, {}, [](const Impression &i) { return std::tie(i.finger, i.impression); });
    if (set.images.empty()) {
        error = "no images named <finger>_<impression>.<ext> in " + folder.string();
        return std::nullopt;
    }
    return set;
}

}  // namespace fpeval
