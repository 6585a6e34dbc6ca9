// The service on a private system bus with the file-driven stand-in module.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bus_harness.h"
#include "bus_status.h"
#include "temp_dir.h"

namespace bustest {

class ServiceFixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::permissions(work.path(), std::filesystem::perms(0755));
        std::filesystem::create_directory(ModuleDir());
        StartService();
    }

    std::filesystem::path ModuleDir() const { return work / "module"; }

    // Starts the service; with awaitName, waits until it owns its name.
    std::unique_ptr<Process> Start(const std::filesystem::path &program, bool awaitName = true)
    {
        auto service = std::make_unique<Process>(Process::Options{
            .argv = {program.string()},
            .environment = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()},
                            {"FPSERVICE_FAKE_MODULE", ModuleDir().string()}},
            .workingDirectory = work.path(),
            .errorFile = work / "service.err"});
        while (std::optional<std::string> line = service->ReadLine()) {
            if (*line != "service running") continue;
            if (awaitName && !AwaitNameOwner(bus, service->pid())) ADD_FAILURE() << "the service never owned its name";
            return service;
        }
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
