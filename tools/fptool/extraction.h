// Extraction of one image file with everything the commands show.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "extract/extract.h"
#include "imagefile/image_file.h"

namespace fptool {

struct Extraction {
    imagefile::GreyImage image;
    int result = 0;                                            // the extraction core's result: 0, or 257, 258, 259
    std::uint8_t record[ridgematch::kFeatureRecordSize] = {};  // feature record (empty when result != 0)
    std::unique_ptr<ridgematch::ExtractionTrace> trace;
};

// Reads a 256 x 360 image and extracts it; on a read failure returns nothing and
// sets `error`.
std::optional<Extraction> ExtractFile(const std::filesystem::path &path, std::string &error);

// Text of an extraction core result.
const char *ResultText(int result);

}  // namespace fptool
