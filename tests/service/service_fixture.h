// The service on a private system bus with the file-driven stand-in module.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>

#include "bus_harness.h"
#include "temp_dir.h"

namespace bustest {

// The user id, code and message of a status signal.
struct Status {
    std::string id;
    int code = -1;
    std::string msg;
    bool operator==(const Status &) const = default;
};
inline void PrintTo(const Status &status, std::ostream *out)
{
    *out << "(" << status.id << ", " << status.code << ", " << status.msg << ")";
}

inline Status StatusOf(const std::optional<SignalLine> &line)
{
    if (!line) return {"<no signal>", -1, ""};
    GVariant *value = g_variant_parse(G_VARIANT_TYPE("(sis)"), line->value.c_str(), nullptr, nullptr, nullptr);
    if (value == nullptr) return {"<unparsable " + line->value + ">", -1, ""};
    const char *id = nullptr;
    const char *msg = nullptr;
    gint32 code = 0;
    g_variant_get(value, "(&si&s)", &id, &code, &msg);
    Status status{id, code, msg};
    g_variant_unref(value);
    return status;
}

inline constexpr const char *kStage30 = R"({"msg": "enroll Stage Passed !","progress": 30})";
inline constexpr const char *kStage60 = R"({"msg": "enroll Stage Passed !","progress": 60})";
inline constexpr const char *kNoTemplates = R"({"msg": "template is NULL!","subcode": 1})";

class ServiceFixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::permissions(work.path(), std::filesystem::perms(0755));
        std::filesystem::create_directory(ModuleDir());
        StartService();
    }

    std::filesystem::path ModuleDir() const { return work / "module"; }

    std::unique_ptr<Process> Start(const std::filesystem::path &program)
    {
        auto service = std::make_unique<Process>(Process::Options{
            .argv = {program.string()},
            .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()},
                            {"FPSERVICE_FAKE_MODULE", ModuleDir().string()}},
            .workingDirectory = work.path(),
            .errorFile = work / "service.err"});
        while (std::optional<std::string> line = service->ReadLine())
            if (*line == "service running") return service;
        ADD_FAILURE() << "the service did not start; its standard error is in " << (work / "service.err");
        return service;
    }

    void StartService() { service = Start(BuildDir() / "tests/service/fpservice-fake"); }

    // Queues placements for the module's next captures.
    void Place(const std::vector<std::string> &lines)
    {
        std::ostringstream text;
        for (const std::string &line : lines) text << line << "\n";
        std::ofstream(ModuleDir() / "placements.test") << text.str();
        std::filesystem::rename(ModuleDir() / "placements.test", ModuleDir() / "placements");
    }
    void SetModuleFile(const std::string &name, const std::string &value)
    {
        std::ofstream(ModuleDir() / name) << value << "\n";
    }
    std::vector<std::string> Events()
    {
        std::ifstream in(ModuleDir() / "events");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The next status signal of that user, skipping other users' signals.
    static Status NextStatus(Peer &peer, const std::string &signal, const std::string &id)
    {
        for (;;) {
            const Status status = StatusOf(peer.NextSignal(signal));
            if (status.id == id || status.code == -1) return status;
        }
    }

    // Enrols a finger with three good placements and waits for the outcome.
    Status EnrollGood(Peer &peer, const std::string &user, const std::string &finger, int fingerId)
    {
        const std::string print = std::to_string(fingerId) + " 60";
        Place({print, print, print});
        const Answer answer = peer.Call("enroll", "('" + user + "', '" + finger + "')");
        EXPECT_TRUE(answer.ok) << answer.message;
        Status last;
        do {
            last = NextStatus(peer, "enrollStatusChanged", user);
        } while (last.code == 2);
        return last;
    }

    testsupport::TempDir work;
    PrivateBus bus;
    std::unique_ptr<Process> service;
};

}  // namespace bustest
