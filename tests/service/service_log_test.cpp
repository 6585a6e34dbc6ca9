/*
 * Runs the logger against a temporary directory, a clock the test sets and a temporary file in
 * place of standard error, then compares the written bytes. Each fixture test opens the log with
 * one or more prefixes, moves the clock if it needs another day, logs, and reads back the daily
 * file or the error copy. Together they pin down when the logger changes its file, when it falls
 * silent, how it cuts and escapes messages, and which old files it removes. The last tests call
 * the naming and excerpt helpers directly, without a logger.
 */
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
std::int64_t LocalMs(int year, int month, int day, int hour, int minute, int second, int ms) {
    // std::tm counts years from 1900 and months from 0, so May 2024 becomes 124 and 4.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime find out whether summer time applies on that date; a fixed 0 could shift the
    // result by an hour.
    local.tm_isdst = -1;
    // Widened before the multiplication, so the milliseconds don't overflow where time_t has 32
    // bits.
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000 + ms;
}

// A missing file reads as an empty string, the same as an empty one.
std::string ReadFile(const std::filesystem::path &file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The order of the members matters: the logger takes the error file when it is constructed, so
// `errorCopy` must be declared before it.
struct LogFixture : testing::Test {
    testsupport::TempDir dir;
    std::atomic<std::int64_t> now{LocalMs(2024, 5, 3, 9, 15, 2, 47)};
    FILE *errorCopy = std::tmpfile();
    Logger logger{"src/logger.cpp", [this] { return now.load(); }, errorCopy};

    ~LogFixture() override { std::fclose(errorCopy); }

    std::string ErrorCopy() {
        // Flushing and rewinding are needed to go from writing to reading on one stream. Reading
        // leaves the position at the end, so later lines are appended.
        std::fflush(errorCopy);
        std::rewind(errorCopy);
        std::string text;
        // `c` is an int so that the byte 0xFF can be told from EOF.
        for (int c; (c = std::fgetc(errorCopy)) != EOF;) text.push_back(static_cast<char>(c));
        return text;
    }
};

TEST_F(LogFixture, WritesOneLineToTheDailyFileAndToStandardError) {
    // A prefix is a path plus the start of the file name, to which the logger adds the date. The
    // name has no leading zeros, while the date inside the line has them.
    logger.initWithPrefixes({(dir / "fp").string()});
    logger.debug("device open failed,ret=%d %s", -5, "x");

    const std::string expected = "2024-05-03 09:15:02.047|debug|logger|device open failed,ret=-5 x\n";
    EXPECT_EQ(ReadFile(dir / "fp-2024-5-3.txt"), expected);
    EXPECT_EQ(ErrorCopy(), expected);
}

TEST_F(LogFixture, FirstLineOfANewDayGoesToTheNewDaysFile) {
    logger.initWithPrefixes({(dir / "fp").string()});
    now = LocalMs(2024, 5, 3, 23, 59, 59, 999);
    logger.debug("before");
    // Nothing tells the logger about midnight; it must notice the new date when the next line
    // arrives.
    now = LocalMs(2024, 5, 4, 0, 0, 0, 5);
    logger.debug("after");

    EXPECT_EQ(ReadFile(dir / "fp-2024-5-3.txt"), "2024-05-03 23:59:59.999|debug|logger|before\n");
    EXPECT_EQ(ReadFile(dir / "fp-2024-5-4.txt"), "2024-05-04 00:00:00.005|debug|logger|after\n");
    EXPECT_EQ(logger.CurrentFilePath(), (dir / "fp-2024-5-4.txt").string());
}

TEST_F(LogFixture, FallsBackToTheNextPrefixAndIsSilentWhenNoneOpens) {
    // The first prefix lies in a directory that doesn't exist, and the logger isn't expected to
    // create it.
    logger.initWithPrefixes({(dir / "missing" / "fp").string(), (dir / "log").string()});
    EXPECT_EQ(logger.CurrentFilePath(), (dir / "log-2024-5-3.txt").string());

    Logger silent{"logger.cpp", [this] { return now.load(); }, errorCopy};
    silent.initWithPrefixes({(dir / "missing" / "fp").string()});
    silent.debug("lost");
    EXPECT_FALSE(silent.IsOpen());
    // Without an open file, nothing goes to standard error either.
    EXPECT_EQ(ErrorCopy(), "");
}

TEST_F(LogFixture, ANewDayWhoseFileCannotOpenStopsTheLog) {
    const std::filesystem::path sub = dir / "sub";
    std::filesystem::create_directory(sub);
    logger.initWithPrefixes({(sub / "fp").string()});
    // The open file keeps working after its directory is removed, so the failure shows only when
    // the new day needs a new file.
    std::filesystem::remove_all(sub);
    now = LocalMs(2024, 5, 4, 0, 0, 1, 0);
    // The line that meets the failed change still reaches standard error; the one after it is
    // dropped.
    logger.debug("first of the day");
    logger.debug("later");

    EXPECT_FALSE(logger.IsOpen());
    EXPECT_EQ(ErrorCopy(), "2024-05-04 00:00:01.000|debug|logger|first of the day\n");
}

TEST_F(LogFixture, LongMessagesAreCutNotOverrun) {
    logger.initWithPrefixes({(dir / "fp").string()});
    logger.debug("%s", std::string(10000, 'a').c_str());
    const std::string line = ReadFile(dir / "fp-2024-5-3.txt");
    // 37 bytes of date, level and tag, 4095 of message and the newline: 4133 in all.
    EXPECT_EQ(line.size(), std::string("2024-05-03 09:15:02.047|debug|logger|").size() + 4095 + 1);
}

TEST_F(LogFixture, NoMessageCanEndItsLineOrStartAnother) {
    logger.initWithPrefixes({(dir / "fp").string()});
    // Holds one of each kind: newline, carriage return, escape, a backslash, the control character
    // U+009B, a byte that isn't UTF-8 and a valid character that must stay. The backslash is
    // doubled so that typed text can't pass for an escape.
    logger.debug("refused: %s", "x\n2024-05-03 09:15:02.047|debug|logger|forged\r\x1b[31m\\ \xc2\x9b \xff 食");

    const std::string expected =
        "2024-05-03 09:15:02.047|debug|logger|refused: x\\x0A2024-05-03 09:15:02.047|debug|logger|forged"
        "\\x0D\\x1B[31m\\\\ \\u009B \\xFF 食\n";
    EXPECT_EQ(ReadFile(dir / "fp-2024-5-3.txt"), expected);
    EXPECT_EQ(ErrorCopy(), expected);

    // Escapes count towards the length of a message, and none is cut in two.
    EXPECT_EQ(fpservice::EscapedMessage("ab\n", 4), "ab");
    // An escaped newline takes 4 bytes, so 1023 of them fit into 4095, which makes 4092.
    EXPECT_EQ(fpservice::EscapedMessage(std::string(5000, '\n'), 4095).size(), 4092u);
}

TEST_F(LogFixture, TheFileIsPrivateAndNeverReachedThroughALinkOrAPipe) {
    // With this mask an ordinary new file would get 0644, so the 0600 found below must come from
    // the logger. The mask belongs to the whole process and is put back afterwards.
    const mode_t mask = umask(022);
    const std::filesystem::path target = dir / "elsewhere";
    std::ofstream(target) << "kept\n";
    std::filesystem::create_symlink(target, dir / "fp-2024-5-3.txt");
    // Opening a pipe for writing normally blocks until somebody reads, so a logger that didn't
    // guard against it would hang here.
    ASSERT_EQ(mkfifo((dir / "pipe-2024-5-3.txt").c_str(), 0600), 0);
    // The first name is a link and the second a pipe, so the third prefix must be used and the
    // link's target must stay as it was.
    logger.initWithPrefixes({(dir / "fp").string(), (dir / "pipe").string(), (dir / "log").string()});
    logger.debug("line");
    umask(mask);

    EXPECT_EQ(logger.CurrentFilePath(), (dir / "log-2024-5-3.txt").string());
    EXPECT_EQ(ReadFile(target), "kept\n");
    struct stat info {};
    ASSERT_EQ(stat((dir / "log-2024-5-3.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogFixture, KeepsTheNewestDailyFilesOnly) {
    // Four daily files of this prefix, then three names that merely resemble them and must survive
    // the clean-up.
    for (const char *name : {"fp-2023-12-31.txt", "fp-2024-4-30.txt", "fp-2024-5-1.txt", "fp-2024-5-2.txt",
                             "fp-notes.txt", "fp-2024-5-1.txt.old", "other-2020-1-1.txt"})
        std::ofstream(dir / name) << "old\n";
    logger.initWithPrefixes({(dir / "fp").string()});
    EXPECT_TRUE(std::filesystem::exists(dir / "fp-2023-12-31.txt"));  // nothing removed before it is told
    // The three include today's file, so those of May 1 and 2 stay and the two older ones go.
    logger.SetDailyFilesKept(3);

    auto names = [this] {
        std::vector<std::string> found;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            found.push_back(entry.path().filename().string());
        return found;
    };
    // Compared without order, because a directory is listed in no particular order.
    EXPECT_THAT(names(), testing::UnorderedElementsAre("fp-2024-5-1.txt", "fp-2024-5-2.txt", "fp-2024-5-3.txt",
                                                       "fp-notes.txt", "fp-2024-5-1.txt.old", "other-2020-1-1.txt"));
    now = LocalMs(2024, 5, 4, 0, 0, 0, 0);
    // The change of day adds a file and removes that of May 1, so the number stays at three.
    logger.debug("a new day");
    EXPECT_THAT(names(), testing::UnorderedElementsAre("fp-2024-5-2.txt", "fp-2024-5-3.txt", "fp-2024-5-4.txt",
                                                       "fp-notes.txt", "fp-2024-5-1.txt.old", "other-2020-1-1.txt"));
}

TEST(LogNames, ExcerptsOfCallerTextAreCutAtACharacter) {
    EXPECT_EQ(fpservice::LogExcerpt("alice"), "alice");
    EXPECT_EQ(fpservice::LogExcerpt(std::string(64, 'a')), std::string(64, 'a'));
    EXPECT_EQ(fpservice::LogExcerpt(std::string(65, 'a')), std::string(64, 'a') + "...");
    std::string chinese;
    for (int i = 0; i < 30; ++i) chinese += "食";
    // Thirty characters of 3 bytes make 90. Byte 64 would be the first of the 22nd character, so
    // the cut moves back to 63, after 21 whole ones.
    EXPECT_EQ(fpservice::LogExcerpt(chinese), chinese.substr(0, 63) + "...");
}

TEST(LogNames, TagsPrefixesAndFileNames) {
    EXPECT_EQ(fpservice::LoggerTag("logger.cpp"), "logger");
    // The tag is the file name up to its first dot; the dot in the directory's name doesn't count.
    EXPECT_EQ(fpservice::LoggerTag("a/b.c/service.log.cpp"), "service");
    EXPECT_EQ(fpservice::LoggerTag("C:\\src\\x.cpp"), "x");
    EXPECT_EQ(fpservice::LoggerTag(std::string(100, 'n')).size(), 63u);

    // The order matters, since the logger takes the first prefix whose file opens.
    EXPECT_THAT(fpservice::LogPrefixes("/usr/libexec", "log"),
                testing::ElementsAre("/usr/libexec/fp", "log/log", "/var/log/fp_log"));

    MyDate date;
    date.year = 2024;
    // Months count from 1 here, unlike in std::tm, and the day 9 is written without a leading
    // zero.
    date.month = 11;
    date.day = 9;
    EXPECT_EQ(date.logFilePath("/var/log/fp_log"), "/var/log/fp_log-2024-11-9.txt");
}

}  // namespace
