/*
 * Runs fpmodule-sim and fpservice as child processes of a test and gives the test a handle on both
 * ends. Control commands sent over a Unix socket per module decide what the sensor sees, while
 * calls through a Peer ask the service to enrol or verify. Start brings the modules up before the
 * service, because the service receives their socket paths in its environment. Impressions travel
 * as raw files in the work folder, named in a script for the module. Results come back as status
 * signals, as log text or as rows read from the template store.
 */
#include "virtual_module_fixture.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "fingerio/voice_prompt.h"
#include "module/server.h"

namespace bustest {

namespace {

// How many reads of the sensor an impression lies for, and how many the sensor stays
// empty after it: enough for the capture and the check that the finger has left.
constexpr int kReadsPerPlacement = 3;
constexpr int kReadsEmpty = 3;

// The bytes 0x1A 0x05 become "1A05". Reading stops at the first zero byte. An empty list becomes
// "-", because LastRunningMode splits its answer at blanks and could not pick up an empty field.
std::string Hex(const char *text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char *c = text; *c != '\0'; ++c) {
        // Where char is signed, a byte from 0x80 up would be negative and its shifted value no
        // valid index into kDigits.
        const auto byte = static_cast<unsigned char>(*c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex.empty() ? "-" : hex;
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunningMode.
void PrintTo(const RunningMode &mode, std::ostream *out) {
    *out << "(LED " << mode.led << ", voice " << mode.voice << ")";
}

// Gives the options "4000" and "1000" from the 4 s and 1 s constants. They take effect through
// serviceOptions, which StartService reads when it builds the command line.
std::vector<std::string> ShortBudgetOptions() {
    using std::chrono::milliseconds;
    return {"--enroll-timeout-ms", std::to_string(milliseconds(kShortEnrollBudget).count()), "--verify-timeout-ms",
            std::to_string(milliseconds(kShortVerifyAttempt).count())};
}

RunningMode Prompt(int led, int situation, int finger) { return {led, Hex(makeSpeakList(situation, finger, 0))}; }

void VirtualMachine::Start() {
    std::filesystem::permissions(work.path(), std::filesystem::perms(0755));
    // StartService uses this folder as the working directory of the service, so it has to exist by
    // then.
    std::filesystem::create_directory(StateDir());
    StartModules();
    StartService();
}

std::string VirtualMachine::Socket(int module) const {
    return (work / ("module" + std::to_string(module) + ".sock")).string();
}

// A single process serves all modules, with one socket path per module on its command line. It
// returns once each module has answered a status command, so a later StartService finds them
// ready.
void VirtualMachine::StartModules() {
    Process::Options options{.argv = {(BuildDir() / "simulator/module/fpmodule-sim").string()},
                             .errorFile = work / "simulator.err"};
    for (int module = 0; module < modules_; ++module) {
        // A simulator killed by StopModules has no chance to remove its socket files, and a Unix
        // socket cannot be bound to a path that exists.
        std::filesystem::remove(Socket(module));
        options.argv.push_back(Socket(module));
    }
    simulator = std::make_unique<Process>(options);
    for (int module = 0; module < modules_; ++module) {
        std::string error;
        const auto deadline = Clock::now() + kReplyTimeout;
        while (!fpsim::SendControl(Socket(module), "status", error) && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        // Asks once more after the polling, so that the verdict and the text in error come from
        // the same, latest attempt.
        ASSERT_TRUE(fpsim::SendControl(Socket(module), "status", error))
            << "fpmodule-sim does not answer on " << Socket(module) << ": " << error << "\n"
            << ReadText(work / "simulator.err");
    }
}

// StartModules must have run before, as it creates the process. Waiting for the end makes sure the
// old process is gone before a test starts the modules again.
void VirtualMachine::StopModules() {
    simulator->Signal(SIGKILL);
    ASSERT_TRUE(simulator->Wait().has_value());
}

// Uses EXPECT because the ASSERT macros need a function returning void. Without an answer the test
// is marked failed and the caller goes on with an empty string.
std::string VirtualMachine::Control(const std::string &command, int module) {
    std::string error;
    const std::optional<std::string> answer = fpsim::SendControl(Socket(module), command, error);
    EXPECT_TRUE(answer && answer->rfind("ok", 0) == 0) << command << ": " << (answer ? *answer : error);
    return answer.value_or("");
}

RunningMode VirtualMachine::LastRunningMode(int module) {
    // "ok LED FINGER1 FINGER2 BUZZER VOICE COUNT"
    std::istringstream answer(Control("running-mode", module));
    std::string ok;
    int finger1 = 0, finger2 = 0, buzzer = 0;
    RunningMode mode;
    // "ok 2 0 0 0 1A05 1" gives led 2 and voice "1A05"; the fields between are read just to get
    // past them. After an empty answer the stream has failed at once, so led stays -1 and voice
    // empty.
    answer >> ok >> mode.led >> finger1 >> finger2 >> buzzer >> mode.voice;
    return mode;
}

// Finger 3, number 2 becomes finger3-2.raw. The file is written on first use and then reused, so
// the pair must stand for the same pixels throughout a test.
std::string VirtualMachine::SourceOf(const Impression &impression) {
    const std::filesystem::path file =
        work / ("finger" + std::to_string(impression.finger) + "-" + std::to_string(impression.number) + ".raw");
    // The stream is a temporary, closed at the end of this statement, so the pixels are in the
    // file before its path is handed out.
    if (!std::filesystem::exists(file))
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char *>(impression.pixels.data()),
                   static_cast<std::streamsize>(impression.pixels.size()));
    return file.string();
}

// Two impressions A and B give "script place A 3; lift 3; place B 3". There is no lift step after
// the last one, and an empty list just clears the sensor.
void VirtualMachine::PlaceInTurn(const std::vector<Impression> &impressions, int module) {
    std::string script;
    for (const Impression &impression : impressions) {
        if (!script.empty()) script += "; lift " + std::to_string(kReadsEmpty) + "; ";
        script += "place " + SourceOf(impression) + " " + std::to_string(kReadsPerPlacement);
    }
    Control(script.empty() ? "lift" : "script " + script, module);
}

void VirtualMachine::StartService() {
    std::string sockets;
    for (int module = 0; module < modules_; ++module) sockets += (module > 0 ? "," : "") + Socket(module);
    std::vector<std::string> argv{(BuildDir() / "service/fpservice").string()};
    argv.insert(argv.end(), serviceOptions.begin(), serviceOptions.end());
    service = std::make_unique<Process>(Process::Options{
        .argv = argv,
        .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}, {"FINGERIO_VIRTUAL_MODULE", sockets}},
        .workingDirectory = StateDir(),
        .errorFile = work / "service.err"});
    // Skips other output until the ready line; if ReadLine runs out first, the test fails with the
    // log. The owner of the bus name is then compared with this process's pid.
    while (std::optional<std::string> line = service->ReadLine()) {
        if (*line != "service running") continue;
        ASSERT_TRUE(AwaitNameOwner(bus, service->pid())) << "the service never owned its name";
        return;
    }
    FAIL() << "fpservice did not start:\n" << ServiceLog();
}

std::string VirtualMachine::ServiceLog() const { return ReadText(work / "service.err"); }

bool VirtualMachine::AwaitLog(const std::string &text, Clock::duration timeout) const {
    return AwaitText(work / "service.err", text, timeout);
}

std::vector<std::pair<std::string, int>> VirtualMachine::StoredRows(const std::string &user) const {
    std::vector<std::pair<std::string, int>> rows;
    const std::filesystem::path file = StateDir() / "templates.db";
    // A store that does not exist yet counts as one without rows, not as an error.
    if (!std::filesystem::exists(file)) return rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT FingerName, length(FingerTemplate) FROM t_template WHERE UserID = ?1 ORDER BY ID",
                           -1, &select, nullptr);
        sqlite3_bind_text(select, 1, user.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(select) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(select, 0)),
                              sqlite3_column_int(select, 1));
        sqlite3_finalize(select);
    }
    // SQLite normally hands out a handle even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return rows;
}

// The fingers are scripted before the call, so the first capture already finds one. A refused call
// yields an empty vector; otherwise the last entry is the first status whose code is not 2.
std::vector<Status> VirtualMachine::Enroll(Peer &peer, const std::string &user, const std::string &finger,
                                           const std::vector<Impression> &impressions) {
    PlaceInTurn(impressions);
    const Answer answer = peer.Call("enroll", "('" + user + "', '" + finger + "')");
    EXPECT_TRUE(answer.ok) << answer.errorName << " " << answer.message;
    std::vector<Status> statuses;
    if (!answer.ok) return statuses;
    // One deadline covers the whole run of statuses, so many intermediate ones cannot stretch the
    // wait.
    const auto deadline = Clock::now() + kEnrollBudget + kOutcomeSlack;
    do {
        statuses.push_back(NextStatus(peer, "enrollStatusChanged", user, deadline - Clock::now()));
    } while (statuses.back().code == 2);
    return statuses;
}

Status VirtualMachine::Verify(Peer &peer, const std::string &user, int tryCount,
                              const std::vector<Impression> &impressions) {
    PlaceInTurn(impressions);
    const Answer answer = peer.Call("verify", "('" + user + "', " + std::to_string(tryCount) + ")");
    EXPECT_TRUE(answer.ok) << answer.errorName << " " << answer.message;
    if (!answer.ok) return {};
    // The wait grows with the attempts: a tryCount of 2 allows 2 * 3 s + 10 s = 16 s.
    return NextStatus(peer, "verifyStatusChanged", user, tryCount * kVerifyAttempt + kOutcomeSlack);
}

}  // namespace bustest
