// Where tests find their data: the real fingerprint sets beside the project
// (optional) and the project's own fixtures.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The folder of real sets (FP_DATA_DIR overrides the configured one), or nothing
// when it is absent on this machine.
std::optional<std::filesystem::path> SharedDataDir();

// The image files of one set ("fvc2002-db1-b" ...), sorted; empty when absent.
std::vector<std::filesystem::path> SharedSetImages(const std::string &set);

// The sets of real fingers (not the synthetic-generator sets).
const std::vector<std::string> &RealSets();

std::filesystem::path FixturesDir();

}  // namespace testsupport
