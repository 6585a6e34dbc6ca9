// The desktop's fingerprint API (net.reactivated.Fprint): the Device of the module. It shares the store, the module and
// the one procedure at a time with the service's own interface; polkit decides what a caller may do.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "device_gate.h"
#include "finger_watch.h"
#include "fprint_authority.h"
#include "fprint_names.h"
#include "procedure.h"

namespace fpservice {

// The procedure a claim runs, or ran and was not stopped yet.
enum class DesktopProcedure { kNone, kEnroll, kVerify };

// Placements of one enrolment, as num-enroll-stages tells the desktop.
inline constexpr int kEnrollStages = 3;
// Captures of one verification while nobody places a finger, one verify budget each.
inline constexpr int kDesktopVerifyCaptures = 10;

class FprintDevice {
public:
    FprintDevice(GDBusConnection *connection, DeviceGate &gate, Procedures &procedures, FingerWatch &watch);
    ~FprintDevice();
    FprintDevice(const FprintDevice &) = delete;
    FprintDevice &operator=(const FprintDevice &) = delete;

    // Exports the Device; false with the error set when it fails.
    bool Register(GDBusInterfaceInfo *interface, GError **error);

    struct Call;

private:
    static void OnDeviceCall(GDBusConnection *, const char *sender, const char *path, const char *interface,
                             const char *method, GVariant *parameters, GDBusMethodInvocation *invocation,
                             gpointer self);
    static GVariant *OnGetProperty(GDBusConnection *, const char *sender, const char *path, const char *interface,
                                   const char *property, GError **error, gpointer self);

    void Claim(Call &call);
    void Release(Call &call);
    void ListEnrolledFingers(Call &call);
    void DeleteEnrolledFingers(Call &call);
    void DeleteEnrolledFinger(Call &call);
    void EnrollStart(Call &call);
    void EnrollStop(Call &call);
    void VerifyStart(Call &call);
    void VerifyStop(Call &call);

    // What a method needs before its handler runs.
    enum class Needs {
        kNothing,
        kVerifyOrEnroll,  // polkit's verify or enroll action
        kEnroll,
        kVerify,
    };
    enum class Argument {
        kNone,
        kUsername,     // "" for the caller; another user also needs setusername
        kFinger,       // one of the ten finger names
        kFingerOrAny,  // or "any"
    };
    struct MethodEntry {
        const char *name;
        void (FprintDevice::*handle)(Call &);
        Argument argument;
        bool claimed;  // only the connection that claimed the device may call it
        Needs needs;
    };
    static const MethodEntry kMethods[];

    // Checks the caller, the claim and the argument, asks polkit, then runs the handler.
    void Dispatch(std::unique_ptr<Call> call);
    bool ResolveArgument(Call &call);
    bool HoldsClaim(const Call &call) const;
    // The handler, once the caller is authorized.
    void Run(Call &call);

    // Starts work(device, emitter) on a thread of its own after taking the procedure
    // slot; replies either way, and returns whether it started.
    template <typename Work>
    bool StartProcedure(Call &call, DesktopProcedure procedure, Work work);
    StatusEmitter Emitter(DesktopProcedure procedure, std::function<void()> finish);
    void Stop(Call &call, DesktopProcedure procedure);
    // On the main loop after a procedure's outcome went out.
    void ProcedureEnded();
    void EndClaim();
    static void OnClaimerVanished(GDBusConnection *, const char *name, gpointer self);

    void EmitStatus(DesktopProcedure procedure, const char *status, bool done);
    // Tells of new property values (floating references, which the signal takes).
    void EmitPropertiesChanged(std::initializer_list<std::pair<const char *, GVariant *>> changed);

    GDBusConnection *connection_;
    DeviceGate &gate_;
    Procedures &procedures_;
    FingerWatch &watch_;
    guint registration_ = 0;

    // Main loop thread only.
    struct Claimant {
        std::string busName;
        std::string user;
        guint watch = 0;
    };
    std::optional<Claimant> claim_;
    DesktopProcedure procedure_ = DesktopProcedure::kNone;
    std::vector<GDBusMethodInvocation *> stopsWaiting_;  // answered when the procedure ends
    std::atomic<bool> running_{false};
};

}  // namespace fpservice
