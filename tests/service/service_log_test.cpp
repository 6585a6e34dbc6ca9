#include "service_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace {

using fpservice::Logger;
using fpservice::MyDate;

// Epoch milliseconds of a local date and time.
std::int64_t LocalMs(int year, int month, int day, int hour, int minute, int second, int ms)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000 + ms;
}

std::string ReadFile(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct LogFixture : testing::Test {
    testsupport::TempDir dir;
    std::atomic<std::int64_t> now{LocalMs(2024, 5, 3, 9, 15, 2, 47)};
    FILE *errorCopy = std::tmpfile();
    Logger logger{"src/logger.cpp", [this] { return now.load(); }, errorCopy};

    ~LogFixture() override { std::fclose(errorCopy); }

    std::string ErrorCopy()
    {
        std::fflush(errorCopy);
        std::rewind(errorCopy);
        std::string text;
        for (int c; (c = std::fgetc(errorCopy)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }
};

TEST_F(LogFixture, WritesOneLineToTheDailyFileAndToStandardError)
{
    logger.initWithPrefixes({(dir / "fp").string()});
    logger.debug("device open failed,ret=%d %s", -5, "x");

    const std::string expected = "2024-05-03 09:15:02.047|debug|logger|device open failed,ret=-5 x\n";
    EXPECT_EQ(ReadFile(dir / "fp-2024-5-3.txt"), expected);
    EXPECT_EQ(ErrorCopy(), expected);
}

TEST_F(LogFixture, FirstLineOfANewDayGoesToTheNewDaysFile)
{
    logger.initWithPrefixes({(dir / "fp").string()});
    now = LocalMs(2024, 5, 3, 23, 59, 59, 999);
    logger.debug("before");
    now = LocalMs(2024, 5, 4, 0, 0, 0, 5);
    logger.debug("after");

    EXPECT_EQ(ReadFile(dir / "fp-2024-5-3.txt"), "2024-05-03 23:59:59.999|debug|logger|before\n");
    EXPECT_EQ(ReadFile(dir / "fp-2024-5-4.txt"), "2024-05-04 00:00:00.005|debug|logger|after\n");
    EXPECT_EQ(logger.CurrentFilePath(), (dir / "fp-2024-5-4.txt").string());
}

TEST_F(LogFixture, FallsBackToTheNextPrefixAndIsSilentWhenNoneOpens)
{
    logger.initWithPrefixes({(dir / "missing" / "fp").string(), (dir / "log").string()});
    EXPECT_EQ(logger.CurrentFilePath(), (dir / "log-2024-5-3.txt").string());

    Logger silent{"logger.cpp", [this] { return now.load(); }, errorCopy};
    silent.initWithPrefixes({(dir / "missing" / "fp").string()});
    silent.debug("lost");
    EXPECT_FALSE(silent.IsOpen());
    EXPECT_EQ(ErrorCopy(), "");
}

TEST_F(LogFixture, ANewDayWhoseFileCannotOpenStopsTheLog)
{
    const std::filesystem::path sub = dir / "sub";
    std::filesystem::create_directory(sub);
    logger.initWithPrefixes({(sub / "fp").string()});
    std::filesystem::remove_all(sub);
    now = LocalMs(2024, 5, 4, 0, 0, 1, 0);
    logger.debug("first of the day");
    logger.debug("later");

    EXPECT_FALSE(logger.IsOpen());
    EXPECT_EQ(ErrorCopy(), "2024-05-04 00:00:01.000|debug|logger|first of the day\n");
}

TEST_F(LogFixture, LongMessagesAreCutNotOverrun)
{
    logger.initWithPrefixes({(dir / "fp").string()});
    logger.debug("%s", std::string(10000, 'a').c_str());
    const std::string line = ReadFile(dir / "fp-2024-5-3.txt");
    EXPECT_EQ(line.size(), std::string("2024-05-03 09:15:02.047|debug|logger|").size() + 4095 + 1);
}

TEST(LogNames, TagsPrefixesAndFileNames)
{
    EXPECT_EQ(fpservice::LoggerTag("logger.cpp"), "logger");
    EXPECT_EQ(fpservice::LoggerTag("a/b.c/service.log.cpp"), "service");
    EXPECT_EQ(fpservice::LoggerTag("C:\\src\\x.cpp"), "x");
    EXPECT_EQ(fpservice::LoggerTag(std::string(100, 'n')).size(), 63u);

    EXPECT_THAT(fpservice::LogPrefixes("/usr/libexec", "log"),
                testing::ElementsAre("/usr/libexec/fp", "log/log", "/var/log/fp_log"));

    MyDate date;
    date.year = 2024;
    date.month = 11;
    date.day = 9;
    EXPECT_EQ(date.logFilePath("/var/log/fp_log"), "/var/log/fp_log-2024-11-9.txt");
}

}  // namespace
