// The service on a private system bus with the file-driven stand-in module.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bus_harness.h"
#include "bus_status.h"
#include "temp_dir.h"

namespace bustest {

// Whether every line of the log has the log's format: date, time, level and tag, then a
// message without control characters.
inline testing::AssertionResult EveryLineHasTheLogFormat(const std::string &log) {
    // The shape is 37 characters long and fixes the level and the tag as well, so a line with
    // another level or tag is reported as not being a log line.
    constexpr std::string_view kShape = "0000-00-00 00:00:00.000|debug|logger|";  // 0: any digit
    auto isLogLine = [&](const std::string &line) {
        // Must come before the loop, which indexes the line up to the length of the shape.
        if (line.size() < kShape.size()) return false;
        for (std::size_t i = 0; i < kShape.size(); ++i)
            if (kShape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != kShape[i])
                return false;
        // UTF-8 bytes from 0x80 up are negative where char is signed. Without the cast they would
        // count as below 0x20, and a message with Chinese text would fail.
        return std::none_of(line.begin() + kShape.size(), line.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    };
    std::istringstream lines(log);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!isLogLine(line))
            return testing::AssertionFailure() << "line " << number << " is not a log line: " << line.substr(0, 200);
    }
    // getline also hands out a last line without its newline, and such a line can pass the format
    // check. This test of the final byte catches a line still being written. An empty log passes
    // with 0 lines.
    if (!log.empty() && log.back() != '\n') return testing::AssertionFailure() << "the last line is unfinished";
    return testing::AssertionSuccess() << number << " lines";
}

// Gives each test its own directory, bus and running service. The members are destroyed in reverse
// order, so the service object goes first, then the bus it talks to, then the directory with its
// files.
class ServiceFixture : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::permissions(work.path(), std::filesystem::perms(0755));
        std::filesystem::create_directory(ModuleDir());
        StartService();
    }

    std::filesystem::path ModuleDir() const { return work / "module"; }

    // Starts the service with serviceOptions; with awaitName, waits until it owns its name.
    std::unique_ptr<Process> Start(const std::filesystem::path &program, bool awaitName = true) {
        // argv[0] is the program's path, as a program expects, and the options follow in their
        // given order.
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), serviceOptions.begin(), serviceOptions.end());
        auto service =
            std::make_unique<Process>(Process::Options{.argv = argv,
                                                       .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()},
                                                                       {"FPSERVICE_FAKE_MODULE", ModuleDir().string()}},
                                                       .workingDirectory = work.path(),
                                                       .errorFile = work / "service.err"});
        // Other output before the ready line is skipped. When the lines end without it, the loop
        // falls through to the failure below.
        while (std::optional<std::string> line = service->ReadLine()) {
            if (*line != "service running") continue;
            // A fatal assertion needs a function returning void, so both failures here are
            // recorded and the process object is still returned. Callers never get null, but may
            // get a service that isn't ready.
            if (awaitName && !AwaitNameOwner(bus, service->pid())) ADD_FAILURE() << "the service never owned its name";
            return service;
        }
        ADD_FAILURE() << "the service did not start; its standard error is in " << (work / "service.err");
        return service;
    }

    // The new process is up before the assignment destroys the old object. Tests that restart
    // therefore kill the old process and wait for its end first.
    void StartService() { service = Start(BuildDir() / "tests/service/fpservice-fake"); }

    // Queues placements for the module's next captures.
    void Place(const std::vector<std::string> &lines) {
        std::ostringstream text;
        for (const std::string &line : lines) text << line << "\n";
        // The temporary stream is flushed and closed at the semicolon, so the file is complete
        // before the rename. Renaming within one directory replaces the old queue in one step, and
        // a reader sees the old list or the new one, not half of it.
        std::ofstream(ModuleDir() / "placements.test") << text.str();
        std::filesystem::rename(ModuleDir() / "placements.test", ModuleDir() / "placements");
    }
    void SetModuleFile(const std::string &name, const std::string &value) {
        std::ofstream(ModuleDir() / name) << value << "\n";
    }
    // A file that doesn't exist yet gives an empty list, so polling may begin before the first
    // event.
    std::vector<std::string> Events() {
        std::ifstream in(ModuleDir() / "events");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Waits until the module has seen `count` events of that text.
    bool AwaitEvent(const std::string &event, long count = 1) {
        // The whole file is read again on each pass, so `count` includes events from before the
        // call: to wait for a second "x" after one was seen, pass 2. The text must equal a whole
        // line.
        for (const auto deadline = Clock::now() + kReplyTimeout; Clock::now() < deadline;) {
            const std::vector<std::string> events = Events();
            if (std::count(events.begin(), events.end(), event) >= count) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // What the service logged so far (its standard error copy of the log).
    std::string ServiceLog() const { return ReadText(work / "service.err"); }
    bool AwaitLog(const std::string &text) const { return AwaitText(work / "service.err", text); }

    // Enrols a finger with three good placements and waits for the outcome.
    Status EnrollGood(Peer &peer, const std::string &user, const std::string &finger, int fingerId) {
        // Finger id 2 gives the line "2 60", queued three times, one for each placement.
        const std::string print = std::to_string(fingerId) + " 60";
        Place({print, print, print});
        // The names go unescaped into the argument text, so a name with a single quote would end
        // its string early.
        const Answer answer = peer.Call("enroll", "('" + user + "', '" + finger + "')");
        EXPECT_TRUE(answer.ok) << answer.message;
        Status last;
        // Code 2 reports progress and is passed over. The first status with another code is the
        // outcome, 0 when the finger was stored.
        do {
            last = NextStatus(peer, "enrollStatusChanged", user);
        } while (last.code == 2);
        return last;
    }

    std::vector<std::string> serviceOptions;  // set before SetUp
    testsupport::TempDir work;
    PrivateBus bus;
    std::unique_ptr<Process> service;
};

}  // namespace bustest
