// The service's one object on the bus: the method handlers, their replies and errors,
// the busy flag that admits one worker at a time, and the status signals.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <gio/gio.h>

#include "argument_rules.h"
#include "device_gate.h"
#include "procedure.h"
#include "refusal_budget.h"

namespace fpservice {

// Error codes of the domain "quorin_fp_service".
inline constexpr int kErrorDeviceUnusable = 1;
inline constexpr int kErrorThreadStart = 3;
GQuark ServiceErrorQuark();

class TestObj {
public:
    TestObj(GDBusConnection *connection, DeviceGate &gate, Procedures &procedures);
    ~TestObj();
    TestObj(const TestObj &) = delete;
    TestObj &operator=(const TestObj &) = delete;

    // Exports the object at the service's path; false with the error set when it fails.
    bool Register(GDBusInterfaceInfo *interface, GError **error);

    // Emits one of the id, code, msg signals; safe from any thread.
    void EmitStatus(const char *signal, const std::string &id, int code, const std::string &msg);

    struct Call;

private:
    static void OnMethodCall(GDBusConnection *, const char *sender, const char *path, const char *interface,
                             const char *method, GVariant *parameters, GDBusMethodInvocation *invocation,
                             gpointer self);

    void getDeviceName(Call &call);
    void getDeviceCount(Call &call);
    void setStorageType(Call &call);
    void openDevice(Call &call);
    void releaseDevice(Call &call);
    void enroll(Call &call);
    void stopEnroll(Call &call);
    void verify(Call &call);
    void verifyStop(Call &call);
    void deleteFingerByName(Call &call);
    void deleteAllFeatureByUserId(Call &call);
    void listfingers(Call &call);
    void renamefingerName(Call &call);
    void doNothing(Call &call);
    void failWithoutDescription(Call &call);

    // Opens the module for openDevice and for the implicit open of enroll and verify;
    // false after the error reply went out.
    bool OpenOrFail(Call &call, int dev_num);
    // Checks what enroll and verify share and marks the object busy; holds the session
    // for the worker. Nothing when the error reply went out.
    enum class Procedure { kEnroll, kVerify };
    std::optional<DeviceLifecycle::Lease> AdmitWorker(Call &call, Procedure procedure);
    // Starts work(device, freeService) on a thread of its own; replies to the call either
    // way. freeService ends the busy state; it is called before the outcome signal, and
    // at the latest when the work returns.
    template <typename Work>
    void StartWorker(Call &call, DeviceLifecycle::Lease lease, Work work);
    // The workers' bodies.
    void enroll_thread_func(pJsDevHandle device, const std::string &userId, const std::string &fingerName,
                            const std::function<void()> &freeService);
    void verify_thread_func(pJsDevHandle device, const std::string &userId, int tryCount,
                            const std::function<void()> &freeService);
    // The signals of a procedure for userId; the outcome frees the service first.
    StatusEmitter Emitter(const char *signal, const std::string &userId, const std::function<void()> &freeService);
    bool MayAct(Call &call, const std::string &userId);
    bool MayStop(Call &call);
    // Answers the call with a D-Bus error of a fixed message and logs the refusal, as
    // often as the caller's budget of refusal lines allows.
    void Refuse(Call &call, GDBusError error, const std::string &message);

    // The handler of each bus method, and what each of its arguments must be.
    struct MethodEntry {
        const char *name;
        void (TestObj::*handle)(Call &);
        std::array<ArgumentKind, 3> arguments{};
    };
    static const MethodEntry kMethods[];
    // Refuses the call when an argument that the entry checks is not acceptable.
    bool ArgumentsAcceptable(Call &call, const MethodEntry &entry);

    GDBusConnection *connection_;
    DeviceGate &gate_;
    Procedures &procedures_;
    guint registration_ = 0;

    int sto_type = 0;  // kept, never read
    std::mutex starterMutex_;
    std::string starter_;              // unique bus name of the running worker's caller
    std::optional<uid_t> starterUid_;  // and its Unix user
    RefusalBudget refusals_;           // main loop thread only
};

}  // namespace fpservice
