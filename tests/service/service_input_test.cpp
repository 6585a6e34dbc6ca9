// What the service takes from outside: bus arguments, its refusal budget, password
// entries and its command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "access_control.h"
#include "argument_rules.h"
#include "refusal_budget.h"
#include "service_settings.h"

namespace {

using fpservice::ArgumentKind;
using namespace std::chrono_literals;

// One row of the table below. The text is a std::string, not a C string, so that a row can hold a
// NUL byte and still have its full length checked.
struct TextCase {
    const char *name;
    ArgumentKind kind;
    std::string text;
    const char *problem;  // nullptr: accepted
};

class TextArguments : public testing::TestWithParam<TextCase> {};

TEST_P(TextArguments, AreAcceptedOrRefusedWithAFixedReason) {
    const TextCase &c = GetParam();
    const char *problem = fpservice::TextProblem(c.kind, c.text);
    // The accepted case needs its own branch because success is a null pointer. The other branch
    // compares the characters, not the addresses, and also fails if a text that should be refused
    // came back as null.
    if (c.problem == nullptr)
        EXPECT_EQ(problem, nullptr) << problem;
    else
        EXPECT_STREQ(problem, c.problem);
}

// Repeats a whole character, which std::string(n, c) can't do for one of several bytes. The limits
// count bytes, so `times` must be multiplied by the character's size: 85 times 3 bytes is 255.
std::string Repeated(const std::string &text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

constexpr const char *kEmpty = "it is empty";
// Control characters and broken UTF-8 share one reason, so the rows below can't tell which of the
// two was found.
constexpr const char *kControl = "it holds a control character or is not UTF-8";

// The rows sit on both sides of each limit. LOGIN_NAME_MAX and PATH_MAX count the closing NUL,
// hence the "- 1" in the accepted id and the refusal of a path of exactly PATH_MAX bytes. The
// bytes c2 85 are valid UTF-8 for the control character U+0085, so a check of single bytes below
// 0x20 would miss them. The last argument turns the row's name into the test's name, so names must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextArguments,
    testing::Values(
        TextCase{"LoginName", ArgumentKind::kUserId, "alice", nullptr},
        TextCase{"LongestUserId", ArgumentKind::kUserId, std::string(LOGIN_NAME_MAX - 1, 'u'), nullptr},
        TextCase{"UserIdOneByteTooLong", ArgumentKind::kUserId, std::string(LOGIN_NAME_MAX, 'u'),
                 "it is longer than 255 bytes"},
        TextCase{"LongUserId", ArgumentKind::kUserId, std::string(1 << 16, 'u'), "it is longer than 255 bytes"},
        TextCase{"EmptyUserId", ArgumentKind::kUserId, "", kEmpty},
        TextCase{"ChineseFingerName", ArgumentKind::kFingerName, "食指", nullptr},
        TextCase{"QuotesAndSpaces", ArgumentKind::kFingerName, "it's \"the\" thumb", nullptr},
        TextCase{"Chinese255Bytes", ArgumentKind::kFingerName, Repeated("食", 85), nullptr},
        TextCase{"Chinese258Bytes", ArgumentKind::kFingerName, Repeated("食", 86), "it is longer than 255 bytes"},
        TextCase{"FingerNameOf255Bytes", ArgumentKind::kFingerName, std::string(255, 'f'), nullptr},
        TextCase{"FingerNameOf256Bytes", ArgumentKind::kFingerName, std::string(256, 'f'),
                 "it is longer than 255 bytes"},
        TextCase{"EmptyFingerName", ArgumentKind::kFingerName, "", kEmpty},
        TextCase{"Newline", ArgumentKind::kUserId, "root\n2024-05-03 09:15:02.047|debug|logger|forged", kControl},
        TextCase{"Escape", ArgumentKind::kFingerName, "thumb\x1b[2J", kControl},
        TextCase{"Delete", ArgumentKind::kFingerName, "thumb\x7f", kControl},
        TextCase{"NextLineOfC1", ArgumentKind::kFingerName, "thumb\xc2\x85", kControl},
        TextCase{"NotUtf8", ArgumentKind::kUserId, "\xff\xfe", kControl},
        TextCase{"NulByte", ArgumentKind::kUserId, std::string("a\0b", 3), kControl},
        TextCase{"Path", ArgumentKind::kPath, "/tmp/export", nullptr},
        TextCase{"PathTooLong", ArgumentKind::kPath, std::string(PATH_MAX, 'p'), "it is longer than 4095 bytes"},
        TextCase{"UncheckedAnything", ArgumentKind::kUnchecked, std::string("\n\0", 2), nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NumberArguments, TryCountWithinItsRange) {
    for (const int good : {1, 3, 10})
        EXPECT_EQ(fpservice::NumberProblem(ArgumentKind::kTryCount, good), nullptr) << good;
    // 0 and 11 lie just outside the range; the two extremes would show a check that overflows.
    for (const int bad : {0, -1, 11, INT_MAX, INT_MIN})
        EXPECT_STREQ(fpservice::NumberProblem(ArgumentKind::kTryCount, bad), "it is not between 1 and 10") << bad;
    EXPECT_EQ(fpservice::NumberProblem(ArgumentKind::kUnchecked, INT_MIN), nullptr);
}

TEST(RefusalBudget, AFewLinesPerWindowAndTheRestCounted) {
    using Budget = fpservice::RefusalBudget;
    // The time is passed in with each call, so the test moves through whole windows without
    // sleeping.
    Budget budget;
    const Budget::Clock::time_point start{};
    // The calls are 1 ms apart and fall into one window, so they use up the user's lines. The five
    // that follow at 1 s are refused a line but counted.
    for (int i = 0; i < Budget::kLinesPerWindow; ++i) EXPECT_TRUE(budget.Admit(65534, start + 1ms * i).log) << i;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(budget.Admit(65534, start + 1s).log);
    EXPECT_TRUE(budget.Admit(1000, start + 2s).log);  // another user has its own budget

    // A time exactly one window after the first refusal already belongs to the next window. Its
    // first line carries the count of 5 held back before, and the count is handed over once: the
    // call after it gets 0.
    const Budget::Verdict next = budget.Admit(65534, start + Budget::kWindow);
    EXPECT_TRUE(next.log);
    EXPECT_EQ(next.heldBack, 5);
    EXPECT_EQ(budget.Admit(65534, start + Budget::kWindow).heldBack, 0);

    // Windows of callers that are gone and owe no count are forgotten.
    for (uid_t uid = 2000; uid < 2100; ++uid) budget.Admit(uid, start + 10 * Budget::kWindow + 1ms * uid);
    // The hundred users each had one line logged and nothing held back, so they owe no count. Ten
    // windows later a single call drops them together with the two earlier users and leaves just
    // uid 1.
    budget.Admit(1, start + 20 * Budget::kWindow);
    EXPECT_EQ(budget.Tracked(), 1u);
}

// A password database whose entry for uid 4242 needs a buffer of 40000 bytes.
int LargeEntryLookup(uid_t uid, passwd *entry, char *buffer, std::size_t size, passwd **found) {
    *found = nullptr;
    // Follows the contract of getpwuid_r: an unknown uid is no error but a return of 0 with
    // `found` left null.
    if (uid != 4242) return 0;
    // ERANGE asks the caller to come back with a larger buffer.
    if (size < 40000) return ERANGE;
    // The name is placed in the caller's buffer, as the real function does, so the caller must
    // copy it before the buffer goes away.
    std::strcpy(buffer, "gecos-heavy");
    entry->pw_name = buffer;
    *found = entry;
    return 0;
}

// Keeps asking for more room whatever the size, so a caller that retried without an upper bound
// would not come back.
int AlwaysTooSmall(uid_t, passwd *, char *, std::size_t, passwd **found) {
    *found = nullptr;
    return ERANGE;
}

TEST(AccessControl, LargePasswordEntriesAreReadWithALargerBuffer) {
    EXPECT_EQ(fpservice::LoginName(4242, LargeEntryLookup), "gecos-heavy");
    // Here the lookup itself succeeds but finds nobody, which must give the same empty result as a
    // failed one.
    EXPECT_EQ(fpservice::LoginName(7, LargeEntryLookup), std::nullopt);
    EXPECT_EQ(fpservice::LoginName(4242, AlwaysTooSmall), std::nullopt);  // gives up at the bound
}

TEST(AccessControl, RootActsForAnyoneOthersOnlyForTheirLogin) {
    EXPECT_TRUE(fpservice::MayActFor(0, "anyone"));
    // Without a lookup argument the machine's own password database is asked. Its content varies,
    // hence the skip when the uid has no entry.
    const std::optional<std::string> nobody = fpservice::LoginName(65534);
    if (!nobody) GTEST_SKIP() << "no user with uid 65534 on this machine";
    EXPECT_TRUE(fpservice::MayActFor(65534, *nobody));
    EXPECT_FALSE(fpservice::MayActFor(65534, "root"));
    // The names must match exactly; one trailing space is enough for a refusal.
    EXPECT_FALSE(fpservice::MayActFor(65534, *nobody + " "));
    EXPECT_FALSE(fpservice::MayActFor(4000000000u, "ghost"));  // a uid without login
}

// Puts a program name in front, since the parser takes argc and argv as main gets them. The result
// is a variant of settings, a request for help or an error.
fpservice::ParsedOptions Parse(std::vector<const char *> words) {
    words.insert(words.begin(), "fpservice");
    return fpservice::ParseServiceOptions(static_cast<int>(words.size()), words.data());
}

TEST(ServiceOptions, DefaultsAreTheServicesOwnTimesAndLimits) {
    // std::get throws if the parse ended in help or an error, which fails the test before a
    // setting is read.
    const auto settings = std::get<fpservice::ServiceSettings>(Parse({}));
    EXPECT_EQ(settings.times.enrollBudget, 12s);
    EXPECT_EQ(settings.times.verifyAttempt, 3s);
    EXPECT_EQ(settings.releaseDelay, 250ms);
    EXPECT_EQ(settings.maxFingers, 10u);
    EXPECT_EQ(settings.dailyLogFiles, 30u);
    EXPECT_EQ(settings.verifyRule, fpservice::MatchRule::kTemplates);
}

TEST(ServiceOptions, SetEachSettingOrSayWhatIsWrong) {
    // Mixes the two ways to give a value, as the next word and after "=". A release delay of 0 is
    // accepted, while --max-fingers refuses 0 below.
    const auto settings = std::get<fpservice::ServiceSettings>(
        Parse({"--max-fingers", "3", "--log-files=7", "--enroll-timeout-ms", "1500", "--verify-timeout-ms=400",
               "--release-delay-ms", "0", "--store-config", "/etc/fpservice/store.conf", "--verify-all-impressions"}));
    EXPECT_EQ(settings.maxFingers, 3u);
    EXPECT_EQ(settings.dailyLogFiles, 7u);
    EXPECT_EQ(settings.times.enrollBudget, 1500ms);
    EXPECT_EQ(settings.times.verifyAttempt, 400ms);
    EXPECT_EQ(settings.releaseDelay, 0ms);
    EXPECT_EQ(settings.storeSettings, "/etc/fpservice/store.conf");
    EXPECT_EQ(settings.verifyRule, fpservice::MatchRule::kAllImpressions);

    // The request for help wins even after a valid option.
    EXPECT_TRUE(std::holds_alternative<fpservice::ShowHelp>(Parse({"--max-fingers", "3", "--help"})));
    // Covers a value below the range, trailing letters, a missing value, a number too large for 64
    // bits, an unknown option, an empty file name and a value for a switch that takes none.
    const std::pair<std::vector<const char *>, const char *> wrong[] = {
        {{"--max-fingers", "0"}, "--max-fingers needs a whole number from 1 to 1000"},
        {{"--max-fingers", "3x"}, "--max-fingers needs a whole number from 1 to 1000"},
        {{"--log-files"}, "--log-files needs a whole number from 1 to 3650"},
        {{"--enroll-timeout-ms=99999999999999999999"}, "--enroll-timeout-ms needs a whole number from 100 to 600000"},
        {{"--verbose"}, "unknown option --verbose (see --help)"},
        {{"--store-config"}, "--store-config needs a file"},
        {{"--store-config="}, "--store-config needs a file"},
        {{"--verify-all-impressions=no"}, "--verify-all-impressions takes no value"},
    };
    for (const auto &[words, message] : wrong) {
        const auto parsed = Parse(words);
        // Must stop the test here, because std::get on another alternative would throw and hide
        // which row failed.
        ASSERT_TRUE(std::holds_alternative<fpservice::OptionError>(parsed)) << message;
        EXPECT_EQ(std::get<fpservice::OptionError>(parsed).message, message);
    }
    EXPECT_THAT(fpservice::ServiceOptionsHelp(), testing::HasSubstr("--max-fingers N"));
    // The newline right after the name shows that the help lists this option without a value.
    EXPECT_THAT(fpservice::ServiceOptionsHelp(), testing::HasSubstr("--verify-all-impressions\n"));
}

}  // namespace
