// The service's status signals as tests see them, and waiting for the service's name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <thread>

#include <glib.h>

#include "bus_harness.h"

namespace bustest {

// The user id, code and message of a status signal.
struct Status {
    std::string id;
    int code = -1;
    std::string msg;
    bool operator==(const Status &) const = default;
};
inline void PrintTo(const Status &status, std::ostream *out) {
    *out << "(" << status.id << ", " << status.code << ", " << status.msg << ")";
}

inline Status StatusOf(const std::optional<SignalLine> &line) {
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

// The next status signal of that user, skipping other users' signals.
inline Status NextStatus(Peer &peer, const std::string &signal, const std::string &id,
                         Clock::duration timeout = kReplyTimeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const Status status = StatusOf(peer.NextSignal(signal, deadline - Clock::now()));
        if (status.id == id || status.code == -1) return status;
    }
}

inline constexpr const char *kStage30 = R"({"msg": "enroll Stage Passed !","progress": 30})";
inline constexpr const char *kStage60 = R"({"msg": "enroll Stage Passed !","progress": 60})";
inline constexpr const char *kNoTemplates = R"({"msg": "template is NULL!","subcode": 1})";
inline constexpr const char *kTooShort = "{\"msg\": \"接触时间过短!\",\"subcode\": 1}";

// One method call and the answer the service must give to it.
struct MethodCase {
    const char *method;
    const char *arguments;
    const char *reply;              // nullptr: the call fails
    const char *errorName;          // of a failure
    const char *message = nullptr;  // of a failure, when it says more than the name
};

// Makes the calls in turn and checks each answer.
inline void ExpectAnswers(Peer &peer, std::span<const MethodCase> cases) {
    for (const MethodCase &c : cases) {
        const Answer answer = peer.Call(c.method, c.arguments);
        if (c.reply != nullptr) {
            EXPECT_TRUE(answer.ok) << c.method << ": " << answer.errorName << " " << answer.message;
            EXPECT_EQ(answer.value, c.reply) << c.method;
        } else {
            EXPECT_FALSE(answer.ok) << c.method;
            EXPECT_EQ(answer.errorName, c.errorName) << c.method;
            if (c.message != nullptr) {
                EXPECT_EQ(answer.message, c.message) << c.method;
            }
        }
    }
}

// Waits until the service's name belongs to the process pid. A restarted service may
// find its name still held by the killed one until the bus has seen that one go.
inline bool AwaitNameOwner(const PrivateBus &bus, pid_t pid) {
    Peer peer(bus);
    const std::string owned = "(" + std::to_string(pid) + ",)";
    for (const auto deadline = Clock::now() + kReplyTimeout; Clock::now() < deadline;) {
        if (peer.CallBus("GetConnectionUnixProcessID", "('org.quorin.nelvar.service',)").value == owned) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace bustest
