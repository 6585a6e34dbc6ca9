// The library's own session ends with the program that loaded it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "virtual_rig.h"

namespace {

// Runs unload_check as a separate process against the rig's virtual module and reads its output
// through a pipe, with standard error merged in.
TEST(LibraryUnload, SessionOpenedOnDemandIsClosedWhenTheLibraryGoes) {
    testrig::VirtualRig rig(testrig::Route::kHid);
    ASSERT_TRUE(rig.ready());
    const std::string command = std::string(UNLOAD_CHECK_PATH) + " " + FINGERIO_LIBRARY_PATH + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    const auto reply = output.find("reply {\"retComArgs\":{\"funcName\":\"getDevStatus\",\"retCode\":\"TRQAV0000000\"");
    ASSERT_NE(reply, std::string::npos) << output;
    // The search starts at the reply, so a close message printed before it does not count.
    EXPECT_NE(output.find("close device type = 3", reply), std::string::npos) << output;
}

}  // namespace
