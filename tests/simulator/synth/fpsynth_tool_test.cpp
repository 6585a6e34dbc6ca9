/*
 * Runs the fpsynth command line tool as a separate process and checks its exit status, its
 * messages and the files it writes. The fixture gives each test a folder path that does not exist
 * yet, so the tool has to create it. Run keeps the tool's standard error in errors_ for the checks
 * that follow.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "synth/fpsynth.h"

namespace {

namespace fs = std::filesystem;

class FpsynthTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run at the same time apart.
        dir_ = fs::temp_directory_path() / ("fpsynth_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool with the arguments; returns its exit status.
    int Run(const std::string &arguments) {
        // The error text goes into a file beside the folder, not inside it: there it would need
        // the folder to exist and would upset the file count.
        const std::string command = std::string(FPSYNTH_TOOL) + " " + arguments + " 2>" + (dir_.string() + ".err");
        const int status = std::system(command.c_str());
        std::ifstream err(dir_.string() + ".err");
        errors_.assign(std::istreambuf_iterator<char>(err), {});
        fs::remove(dir_.string() + ".err");
        // A tool ended by a signal has no exit status and gives -1, which matches no expected one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::string errors_;
};

TEST_F(FpsynthTool, WritesEveryImpressionUnderTheEvaluationNames) {
    ASSERT_EQ(Run("--fingers 2 --impressions 3 --seed 77 --first 5 --out " + dir_.string()), 0) << errors_;
    for (int finger = 5; finger <= 6; ++finger) {
        for (int impression = 1; impression <= 3; ++impression) {
            const fs::path file = dir_ / (std::to_string(finger) + "_" + std::to_string(impression) + ".pgm");
            std::string error;
            const auto image = imagefile::ReadSensorImage(file, error);
            ASSERT_TRUE(image) << file << ": " << error;
            EXPECT_EQ(image->pixels, fpsynth::RenderImpression(77, finger, impression).pixels) << file;
        }
    }
    // Two fingers with three impressions make 6 files, and nothing else may lie in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 6);
    // Progress counts within the run, so finger number 6 is reported as 2 of 2.
    EXPECT_NE(errors_.find("finger 2 of 2"), std::string::npos) << "progress on standard error";
}

TEST_F(FpsynthTool, WritesMastersAndPngOnRequest) {
    ASSERT_EQ(Run("--fingers 1 --impressions 1 --seed 3 --png --masters --out " + dir_.string()), 0) << errors_;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "1_1.png"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "masters" / "1_master.png"));
}

TEST_F(FpsynthTool, RefusesBadArgumentsWithAReason) {
    struct Case {
        const char *arguments;
        int status;
        const char *reason;
    };
    const Case cases[] = {
        {"--impressions 2 --seed 1 --out OUT", 2, "--fingers is required"},
        {"--fingers 2 --impressions 2 --out OUT", 2, "--seed is required"},
        {"--fingers 0 --impressions 2 --seed 1 --out OUT", 2, "--fingers wants a whole number"},
        {"--fingers 2x --impressions 2 --seed 1 --out OUT", 2, "--fingers wants a whole number"},
        {"--fingers 2 --impressions 2 --seed -1 --out OUT", 2, "--seed wants a whole number"},
        {"--fingers 2 --impressions 2 --seed 1 --out", 2, "--out needs a value"},
        {"--fingers 2 --impressions 2 --seed 1 --colour --out OUT", 2, "unknown option --colour"},
        {"--fingers 1 --impressions 1 --seed 1 --out OUT/1_1.pgm/x", 1, "cannot create"},
    };
    for (const Case &c : cases) {
        std::string arguments = c.arguments;
        // The search is case-sensitive, so the option --out stays as it is and just the
        // placeholder is replaced.
        if (const auto at = arguments.find("OUT"); at != std::string::npos) arguments.replace(at, 3, dir_.string());
        // This case needs 1_1.pgm to exist as a plain file, so that no folder can be made beneath
        // it. The arguments are valid, hence status 1 and not 2.
        if (std::string(c.arguments).find("1_1.pgm/x") != std::string::npos) {
            ASSERT_EQ(Run("--fingers 1 --impressions 1 --seed 1 --out " + dir_.string()), 0);
        }
        EXPECT_EQ(Run(arguments), c.status) << c.arguments;
        EXPECT_NE(errors_.find(c.reason), std::string::npos) << c.arguments << " said: " << errors_;
    }
}

TEST_F(FpsynthTool, HelpDescribesTheOptions) {
    const std::string command = std::string(FPSYNTH_TOOL) + " --help";
    // The pipe carries standard output, so the help text has to arrive there and not on standard
    // error.
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    EXPECT_EQ(::pclose(pipe), 0);
    for (const char *option : {"--fingers", "--impressions", "--seed", "--out", "--png", "--masters"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

}  // namespace
