// The tools' image reader on files that cannot be images.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "imagefile/image_file.h"

namespace {

// A file beyond the largest image (8192 x 8192 at 32 bits and a head) is refused from
// its size, before a byte of it is read; this one is sparse and takes no room.
TEST(ImageFile, FilesLargerThanAnyImageAreRefusedUnread) {
    char pattern[] = "/tmp/imagefile-test-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{8192} * 8192 * 4 + 65537), 0);
    close(fd);
    std::string error;
    EXPECT_FALSE(imagefile::ReadGrey(pattern, error));
    EXPECT_NE(error.find("larger than any image"), std::string::npos) << error;
    std::filesystem::remove(pattern);
}

}  // namespace
