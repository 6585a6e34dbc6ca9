/*
 * Finds the test data folders and lists the images of a set, giving empty results instead of
 * errors when the optional data is absent.
 */
#include "support/test_data.h"

#include <algorithm>
#include <cstdlib>

namespace testsupport {

std::optional<std::filesystem::path> SharedDataDir() {
    const char *over = std::getenv("FP_DATA_DIR");
    // An empty FP_DATA_DIR counts as unset.
    std::filesystem::path dir = over && *over ? over : FP_SHARED_DATA_DIR;
    std::error_code ignored;
    if (std::filesystem::is_directory(dir, ignored)) return dir;
    return std::nullopt;
}

std::vector<std::filesystem::path> SharedSetImages(const std::string &set) {
    std::vector<std::filesystem::path> files;
    auto dir = SharedDataDir();
    std::error_code ignored;
    if (!dir || !std::filesystem::is_directory(*dir / set, ignored)) return files;
    for (const auto &entry : std::filesystem::directory_iterator(*dir / set))
        if (entry.path().extension() == ".pgm") files.push_back(entry.path());
    // Directory iteration has no fixed order, so sorting keeps runs repeatable. The extension test
    // above is case-sensitive: .PGM files are left out.
    std::sort(files.begin(), files.end());
    return files;
}

const std::vector<std::string> &RealSets() {
    static const std::vector<std::string> sets{"fvc2002-db1-b", "fvc2002-db2-b", "fvc2002-db3-b"};
    return sets;
}

std::filesystem::path FixturesDir() { return FP_TEST_FIXTURES_DIR; }

}  // namespace testsupport
