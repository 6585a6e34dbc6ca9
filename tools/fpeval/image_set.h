// A folder of fingerprint images named <finger>_<impression>.<ext>.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fpeval {

struct Impression {
    std::filesystem::path path;
    std::string finger;
    int impression = 0;
};

struct ImageSet {
    std::string name;                // the folder's name
    std::vector<Impression> images;  // by finger, then impression
};

// Finger and impression from a file name "<finger>_<impression>.<ext>", or
// nothing when the name has another form.
std::optional<Impression> ParseImageName(const std::filesystem::path &path);

// The images of a folder (files with other names are skipped). On failure
// returns nothing and sets `error`.
std::optional<ImageSet> ReadImageSet(const std::filesystem::path &folder, std::string &error);

}  // namespace fpeval
