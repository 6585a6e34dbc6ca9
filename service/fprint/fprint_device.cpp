/*
 * Serves the desktop's fingerprint API on D-Bus for one device. Each call passes Dispatch, which
 * identifies the caller, checks the claim, resolves the argument and asks polkit where needed
 * before Run enters the handler. A client claims the device first, then starts a procedure, and
 * must stop it before it starts another, even when the procedure has already ended by itself.
 * Handlers run on the main loop, while the procedure runs on its own thread and sends its status
 * signals from there. Two states are kept apart: procedure_ is what the client has started and not
 * yet stopped, running_ is whether the thread is still at work.
 */
#include "fprint_device.h"

#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "access_control.h"
#include "argument_rules.h"
#include "bus_names.h"
#include "service_log.h"

namespace fpservice {

namespace {

// Names this API at the gate. Claim and EndClaim must use the same front, so that the release ends
// what the claim opened.
constexpr DeviceGate::Front kDesktopFront = DeviceGate::Front::kDesktop;
constexpr const char *kScanType = "press";

// The status texts of a procedure's signals, by the code of the procedure's own
// signal: progress (done false) and outcomes (done true); an outcome that is not
// listed is the procedure's failure.
struct StatusText {
    DesktopProcedure procedure;
    bool done;
    int code;
    const char *text;
};
constexpr StatusText kStatusTexts[] = {
    {DesktopProcedure::kEnroll, false, 2, "enroll-stage-passed"},
    {DesktopProcedure::kEnroll, true, 0, "enroll-completed"},
    {DesktopProcedure::kEnroll, true, 4, "enroll-unknown-error"},
    {DesktopProcedure::kVerify, true, 0, "verify-match"},
    {DesktopProcedure::kVerify, true, 4, "verify-unknown-error"},
};
// StatusFor finds these rows by the procedure alone and does not compare their code: an enrolment
// outcome with code 7, say, is in neither table and still becomes "enroll-failed".
constexpr StatusText kFailures[] = {
    {DesktopProcedure::kEnroll, true, 1, "enroll-failed"},
    {DesktopProcedure::kVerify, true, 1, "verify-no-match"},
};

// The signal of each procedure and what a stop without one in progress answers.
struct ProcedureNames {
    DesktopProcedure procedure;
    const char *signal;
    const char *notInProgress;
};
constexpr ProcedureNames kProcedureNames[] = {
    {DesktopProcedure::kEnroll, "EnrollStatus", "no enrolment is in progress"},
    {DesktopProcedure::kVerify, "VerifyStatus", "no verification is in progress"},
};

const ProcedureNames &NamesOf(DesktopProcedure procedure) {
    for (const ProcedureNames &names : kProcedureNames)
        if (names.procedure == procedure) return names;
    // Reached only for a procedure without a row, such as kNone; the callers here pass kEnroll or
    // kVerify.
    return kProcedureNames[0];
}

// The status text for a code of the procedure's signal; nullptr for progress that the
// desktop is not told of.
const char *StatusFor(DesktopProcedure procedure, bool done, int code) {
    // An enrolment reports progress code 2 after its first and after its second placement, so the
    // client sees "enroll-stage-passed" twice and then one outcome. Progress without a row gives
    // nullptr and sends no signal.
    for (const StatusText &status : kStatusTexts)
        if (status.procedure == procedure && status.done == done && status.code == code) return status.text;
    if (!done) return nullptr;
    for (const StatusText &status : kFailures)
        if (status.procedure == procedure) return status.text;
    return nullptr;
}

// The user's fingers that this API shows: those stored under the ten finger names.
std::vector<StoredFinger> DesktopFingers(const Procedures &procedures, const std::string &user) {
    // A store that gives no list is treated like a user without fingers.
    std::vector<StoredFinger> fingers = procedures.store.GetFingers(user).value_or(std::vector<StoredFinger>{});
    std::erase_if(fingers, [](const StoredFinger &finger) { return !IsFingerName(finger.name); });
    return fingers;
}

bool HasFinger(const std::vector<StoredFinger> &fingers, std::string_view name) {
    for (const StoredFinger &finger : fingers)
        if (finger.name == name) return true;
    return false;
}

}  // namespace

// One method call, from its arrival through polkit's answer to the reply.
struct FprintDevice::Call {
    Call(GDBusMethodInvocation *invocation_, const char *sender_, GVariant *parameters_, const MethodEntry &entry_)
        : invocation(invocation_), sender(sender_ != nullptr ? sender_ : ""), parameters(parameters_), entry(entry_) {}
    ~Call() {
        // A call dropped on any path without an answer would leave the client waiting until its
        // timeout, so the destructor answers it. Every answer goes through Take, which clears the
        // invocation, and so this does not answer a second time.
        if (invocation != nullptr) Fail(FprintError::kInternal, "the call was not answered");
    }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    // Reads the first argument as a string, so it may be used only for methods whose entry
    // declares a user or finger argument. It must come before the answer, since the parameters
    // belong to the invocation, which the answer gives away.
    std::string Text() const {
        GVariant *child = g_variant_get_child_value(parameters, 0);
        std::string text = g_variant_get_string(child, nullptr);
        g_variant_unref(child);
        return text;
    }
    // The invocation, for an answer given later; the call no longer answers it.
    GDBusMethodInvocation *Take() { return std::exchange(invocation, nullptr); }
    void Reply(GVariant *value = nullptr) { g_dbus_method_invocation_return_value(Take(), value); }
    void Fail(FprintError error, const std::string &message) {
        g_dbus_method_invocation_return_dbus_error(Take(), ErrorName(error), message.c_str());
    }
    void FailInvalid(const std::string &message) {
        g_dbus_method_invocation_return_dbus_error(Take(), "org.freedesktop.DBus.Error.InvalidArgs", message.c_str());
    }

    GDBusMethodInvocation *invocation;
    std::string sender;
    GVariant *parameters;  // owned by the invocation
    const MethodEntry &entry;
    // Stands for no user until Dispatch has identified the caller; 0 would mean root, who is not
    // asked for authorization.
    uid_t uid = static_cast<uid_t>(-1);
    std::string callerName;  // the caller's login name
    std::string user;        // the user the call is for
    std::string finger;
};

// Each row gives the D-Bus name, the handler, the argument to read, whether the caller must hold
// the claim, and what polkit must grant. Both DeleteEnrolledFingers methods share a handler,
// because ResolveArgument has already settled the user: from the argument for the first, from the
// claim for the second. Release and the two stops need no action of their own, so that a client
// can always give back its own user's claim without a polkit question.
const FprintDevice::MethodEntry FprintDevice::kMethods[] = {
    {"Claim", &FprintDevice::Claim, Argument::kUsername, false, Needs::kVerifyOrEnroll},
    {"Release", &FprintDevice::Release, Argument::kNone, true, Needs::kNothing},
    {"ListEnrolledFingers", &FprintDevice::ListEnrolledFingers, Argument::kUsername, false, Needs::kVerifyOrEnroll},
    {"DeleteEnrolledFingers", &FprintDevice::DeleteEnrolledFingers, Argument::kUsername, false, Needs::kEnroll},
    {"DeleteEnrolledFingers2", &FprintDevice::DeleteEnrolledFingers, Argument::kNone, true, Needs::kEnroll},
    {"DeleteEnrolledFinger", &FprintDevice::DeleteEnrolledFinger, Argument::kFinger, true, Needs::kEnroll},
    {"EnrollStart", &FprintDevice::EnrollStart, Argument::kFinger, true, Needs::kEnroll},
    {"EnrollStop", &FprintDevice::EnrollStop, Argument::kNone, true, Needs::kNothing},
    {"VerifyStart", &FprintDevice::VerifyStart, Argument::kFingerOrAny, true, Needs::kVerify},
    {"VerifyStop", &FprintDevice::VerifyStop, Argument::kNone, true, Needs::kNothing},
};

FprintDevice::FprintDevice(GDBusConnection *connection, DeviceGate &gate, Procedures &procedures, FingerWatch &watch)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), gate_(gate), procedures_(procedures), watch_(watch) {
    // The listener runs on the thread that changed the state, which during a capture is the
    // procedure's thread. Emitting a signal on a GDBus connection is allowed from any thread, so
    // nothing is passed to the main loop here.
    watch_.Listen([this](bool needed, bool present) {
        EmitPropertiesChanged(
            {{"finger-needed", g_variant_new_boolean(needed)}, {"finger-present", g_variant_new_boolean(present)}});
    });
}

// A registration id of 0 means that Register was not called or failed, and then there is nothing
// to unregister. The connection reference taken in the constructor is given back last, since the
// unregistering still uses it.
FprintDevice::~FprintDevice() {
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
}

bool FprintDevice::Register(GDBusInterfaceInfo *interface, GError **error) {
    static const GDBusInterfaceVTable vtable = {&FprintDevice::OnDeviceCall, &FprintDevice::OnGetProperty, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_, kFprintDevicePath, interface, &vtable, this, nullptr, error);
    return registration_ != 0;
}

void FprintDevice::OnDeviceCall(GDBusConnection *, const char *sender, const char *, const char *, const char *method,
                                GVariant *parameters, GDBusMethodInvocation *invocation, gpointer self) {
    FprintDevice &device = *static_cast<FprintDevice *>(self);
    for (const MethodEntry &entry : kMethods) {
        if (std::string_view(entry.name) == method) {
            device.Dispatch(std::make_unique<Call>(invocation, sender, parameters, entry));
            return;
        }
    }
    // The interface description admits only the methods above.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "no such method");
}

GVariant *FprintDevice::OnGetProperty(GDBusConnection *, const char *, const char *, const char *, const char *property,
                                      GError **error, gpointer self) {
    const FprintDevice &device = *static_cast<FprintDevice *>(self);
    const std::string_view name(property);
    if (name == "name") return g_variant_new_string(kDeviceName);
    // The number of stages is shown only while a claim exists and is -1 otherwise. Claim and
    // EndClaim announce the same two values, so the three places must stay in step.
    if (name == "num-enroll-stages") return g_variant_new_int32(device.claim_ ? kEnrollStages : -1);
    if (name == "scan-type") return g_variant_new_string(kScanType);
    if (name == "finger-present") return g_variant_new_boolean(device.watch_.FingerPresent());
    if (name == "finger-needed") return g_variant_new_boolean(device.watch_.FingerNeeded());
    g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
    return nullptr;
}

// The order of the checks matters: the claim is checked before the argument is resolved, because
// ResolveArgument reads the claim's user for methods that need one, and the user must be known
// before the polkit steps can be listed.
void FprintDevice::Dispatch(std::unique_ptr<Call> call) {
    const std::optional<uid_t> uid = CallerUid(connection_, call->sender.c_str());
    const std::optional<std::string> login = uid ? LoginName(*uid) : std::nullopt;
    if (!login) {
        call->Fail(FprintError::kPermissionDenied, "the caller's Unix user is unknown or has no login name");
        return;
    }
    call->uid = *uid;
    call->callerName = *login;
    if (call->entry.claimed && !HoldsClaim(*call)) {
        call->Fail(FprintError::kClaimDevice, "the device is not claimed by this caller");
        return;
    }
    if (!ResolveArgument(*call)) return;

    AuthorizationSteps steps;
    // Acting for someone else is a step of its own, ahead of the method's action. A caller who
    // lists another user's fingers must be granted kSetUsername and then either kVerify or
    // kEnroll; for its own fingers the second step is enough.
    if (call->user != call->callerName) steps.push_back({FprintAction::kSetUsername});
    switch (call->entry.needs) {
    case Needs::kNothing:
        break;
    case Needs::kVerifyOrEnroll:
        steps.push_back({FprintAction::kVerify, FprintAction::kEnroll});
        break;
    case Needs::kEnroll:
        steps.push_back({FprintAction::kEnroll});
        break;
    case Needs::kVerify:
        steps.push_back({FprintAction::kVerify});
        break;
    }
    // Root acts for any user with the service's own interface too; login and sudo call
    // as root before any session exists.
    if (call->uid == 0 || steps.empty()) {
        Run(*call);
        return;
    }
    // Copied first, because the call is moved into the callback within the same expression that
    // passes the name. The callback holds it in a shared_ptr, since std::function needs something
    // that can be copied and a unique_ptr cannot be.
    const std::string sender = call->sender;
    CheckAuthorization(sender, std::move(steps), [this, shared = std::shared_ptr<Call>(std::move(call))](bool yes) {
        if (!yes) {
            quorin_log(quorin_log_level_debug, "desktop API: %s refused by polkit, caller uid %u", shared->entry.name,
                       static_cast<unsigned>(shared->uid));
            shared->Fail(FprintError::kPermissionDenied, "not authorized: polkit refused the action");
            return;
        }
        // The claim may have ended while polkit was asked.
        if (shared->entry.claimed && !HoldsClaim(*shared)) {
            shared->Fail(FprintError::kClaimDevice, "the device is not claimed by this caller");
            return;
        }
        Run(*shared);
    });
}

bool FprintDevice::HoldsClaim(const Call &call) const { return claim_ && claim_->busName == call.sender; }

// Fills in the user and the finger of the call. When it returns false the call has already been
// answered with the error, so the caller must only return.
bool FprintDevice::ResolveArgument(Call &call) {
    call.user = call.entry.claimed ? claim_->user : call.callerName;
    switch (call.entry.argument) {
    case Argument::kNone:
        return true;
    case Argument::kUsername: {
        const std::string text = call.Text();
        // An empty user name means the caller itself, whose name is already set above.
        if (text.empty()) return true;
        if (const char *problem = TextProblem(ArgumentKind::kUserId, text)) {
            call.FailInvalid(std::string("invalid argument username: ") + problem);
            return false;
        }
        call.user = text;
        return true;
    }
    case Argument::kFinger:
    case Argument::kFingerOrAny: {
        const std::string text = call.Text();
        // Only VerifyStart accepts kAnyFinger; an enrolment or a deletion must name one of the ten
        // fingers and is refused otherwise.
        const bool any = call.entry.argument == Argument::kFingerOrAny && text == kAnyFinger;
        if (!any && !IsFingerName(text)) {
            call.Fail(FprintError::kInvalidFingername, "the finger name is not one of the ten finger names");
            return false;
        }
        call.finger = text;
        return true;
    }
    }
    return true;
}

void FprintDevice::Run(Call &call) {
    quorin_log(quorin_log_level_debug, "desktop API: %s, caller uid %u, user %s", call.entry.name,
               static_cast<unsigned>(call.uid), LogExcerpt(call.user).c_str());
    (this->*call.entry.handle)(call);
}

void FprintDevice::Claim(Call &call) {
    // Checked here and not before polkit is asked: two clients may both be waiting for their
    // authorization, and the one whose answer comes second must find the claim taken.
    if (claim_) {
        call.Fail(FprintError::kAlreadyInUse, "the device is claimed already");
        return;
    }
    if (const int result = gate_.Open(kDesktopFront); result != 0) {
        quorin_log(quorin_log_level_debug, "desktop API: device open failed, ret=%d", result);
        call.Fail(FprintError::kInternal, "the fingerprint module cannot be opened");
        return;
    }
    claim_ = Claimant{call.sender, call.user, 0};
    // The watch reports a missing owner also when the name was already gone at this point, so a
    // client that left the bus while polkit was asking does not keep the device claimed.
    claim_->watch = g_bus_watch_name_on_connection(connection_, call.sender.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   nullptr, &FprintDevice::OnClaimerVanished, this, nullptr);
    EmitPropertiesChanged({{"num-enroll-stages", g_variant_new_int32(kEnrollStages)}});
    call.Reply();
}

void FprintDevice::Release(Call &call) {
    EndClaim();
    call.Reply();
}

void FprintDevice::OnClaimerVanished(GDBusConnection *, const char *, gpointer self) {
    quorin_log(quorin_log_level_info, "desktop API: the client that claimed the device left the bus; the claim ends");
    static_cast<FprintDevice *>(self)->EndClaim();
}

// Ends the claim for a release as well as for a client that left the bus; without a claim it does
// nothing. It does not wait for the procedure: the thread keeps its lease and the gate until it
// has ended, and a start under a new claim is refused as busy until then.
void FprintDevice::EndClaim() {
    if (!claim_) return;
    // What the claim still runs stops before it stores anything.
    if (running_) procedures_.zkfp_stop_enroll();
    g_bus_unwatch_name(claim_->watch);
    claim_.reset();
    // Cleared with the claim, or the next client's first start would be refused for a procedure
    // that it never started.
    procedure_ = DesktopProcedure::kNone;
    gate_.Release(kDesktopFront);
    EmitPropertiesChanged({{"num-enroll-stages", g_variant_new_int32(-1)}});
}

void FprintDevice::ListEnrolledFingers(Call &call) {
    const std::vector<StoredFinger> fingers = DesktopFingers(procedures_, call.user);
    if (fingers.empty()) {
        call.Fail(FprintError::kNoEnrolledPrints, "the user has no fingers enrolled");
        return;
    }
    GVariantBuilder names;
    // The builder is used up by the g_variant_new below, and the reply takes over that floating
    // value, so neither is freed here.
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    for (const StoredFinger &finger : fingers) g_variant_builder_add(&names, "s", finger.name.c_str());
    call.Reply(g_variant_new("(as)", &names));
}

void FprintDevice::DeleteEnrolledFingers(Call &call) {
    if (procedures_.store.DeleteUser(call.user) != 0) {
        call.Fail(FprintError::kPrintsNotDeleted, "the fingers could not be deleted from the store");
        return;
    }
    call.Reply();
}

void FprintDevice::DeleteEnrolledFinger(Call &call) {
    if (!HasFinger(DesktopFingers(procedures_, call.user), call.finger)) {
        call.Fail(FprintError::kNoEnrolledPrints, "the user has no such finger enrolled");
        return;
    }
    if (procedures_.store.DeleteFinger(call.user, call.finger) != 0) {
        call.Fail(FprintError::kPrintsNotDeleted, "the finger could not be deleted from the store");
        return;
    }
    call.Reply();
}

void FprintDevice::EnrollStart(Call &call) {
    // Still set after a procedure has ended by itself, until the client calls the matching stop.
    if (procedure_ != DesktopProcedure::kNone) {
        call.Fail(FprintError::kAlreadyInUse, "an enrolment or verification of this claim is not stopped yet");
        return;
    }
    if (HasFinger(DesktopFingers(procedures_, call.user), call.finger)) {
        call.Fail(FprintError::kFingerAlreadyEnrolled, "the finger is enrolled already; delete it first");
        return;
    }
    // A full store is reported as the outcome of an enrolment that began, not as an error of the
    // call. procedure_ is therefore set although no thread runs: the client's EnrollStop is
    // accepted and, with running_ false, answered at once.
    if (!procedures_.store.HasRoomFor(call.user, call.finger)) {
        procedure_ = DesktopProcedure::kEnroll;
        call.Reply();
        EmitStatus(DesktopProcedure::kEnroll, "enroll-data-full", true);
        return;
    }
    // The names are copied into the work because the call may be gone while the thread still runs,
    // and the enrolment itself keeps only references to them.
    StartProcedure(call, DesktopProcedure::kEnroll,
                   [this, user = call.user, finger = call.finger](pJsDevHandle device, const StatusEmitter &emit) {
                       procedures_.zkfp_enroll(device, user, finger, emit);
                   });
}

void FprintDevice::VerifyStart(Call &call) {
    if (procedure_ != DesktopProcedure::kNone) {
        call.Fail(FprintError::kAlreadyInUse, "an enrolment or verification of this claim is not stopped yet");
        return;
    }
    std::vector<StoredFinger> fingers;
    // Collected once, before the thread starts: a finger enrolled or deleted during the
    // verification does not change what this run compares. With kAnyFinger the whole list is
    // taken, otherwise at most the fingers of that name.
    for (StoredFinger &finger : DesktopFingers(procedures_, call.user))
        if (call.finger == kAnyFinger || finger.name == call.finger) fingers.push_back(std::move(finger));
    if (fingers.empty()) {
        call.Fail(FprintError::kNoEnrolledPrints, "the user has no such finger enrolled");
        return;
    }
    const std::string selected = call.finger;
    // The desktop's login takes the best score over every impression that enrolment took.
    const bool started = StartProcedure(
        call, DesktopProcedure::kVerify,
        [this, fingers = std::move(fingers)](pJsDevHandle device, const StatusEmitter &emit) {
            procedures_.VerifyFingers(device, fingers, MatchRule::kAllImpressions, kDesktopVerifyCaptures,
                                      Procedures::VerifyEnd::kAtFirstFinger, emit);
        });
    // Carries the name as the client gave it, so a request for kAnyFinger is reported as such and
    // not as one particular finger. Without a start the call has already failed and no finger is
    // announced.
    if (started)
        g_dbus_connection_emit_signal(connection_, nullptr, kFprintDevicePath, kFprintDeviceInterface,
                                      "VerifyFingerSelected", g_variant_new("(s)", selected.c_str()), nullptr);
}

// Runs the work on a thread of its own and answers the call: with a reply when the thread has
// started, with an error otherwise, in which case it returns false and the caller must not answer
// again. The thread is detached and uses this object up to its last idle call, so the object must
// outlive every procedure.
template <typename Work>
bool FprintDevice::StartProcedure(Call &call, DesktopProcedure procedure, Work work) {
    // Opened again: a release through the service's own interface may be pending.
    std::optional<DeviceLifecycle::Lease> lease =
        gate_.Open(kDesktopFront) == 0 ? gate_.Hold() : std::optional<DeviceLifecycle::Lease>();
    if (!lease) {
        call.Fail(FprintError::kInternal, "the fingerprint module is not open");
        return false;
    }
    // The lease is held before the device is taken, so a refusal here needs no undoing: the lease
    // ends with the return. From here on, each way out must free the gate.
    if (!gate_.TryTake()) {
        call.Fail(FprintError::kAlreadyInUse, "the device is busy with another enrolment or verification");
        return false;
    }
    // A stop left over from an earlier run would end this one at its first check. It is cleared
    // only once the device is taken, since before that the flag may concern a procedure that is
    // still running, and before the thread starts, so that a new stop is not wiped out.
    procedures_.breakOffStatus = 0;
    running_ = true;
    try {
        std::thread([this, procedure, lease = std::move(*lease), work = std::move(work)]() mutable {
            const DeviceLifecycle::Lease held = std::move(lease);
            bool finished = false;
            // Runs from the outcome signal and again after the work, and the flag makes the second
            // run do nothing. The second call is there for work that returns without an outcome,
            // which would otherwise leave the device taken.
            const std::function<void()> finish = [this, &finished] {
                if (std::exchange(finished, true)) return;
                // Cleared before the gate is freed: after Free another start may set running_ to
                // true, and a late false would overwrite it.
                running_ = false;
                gate_.Free();
            };
            work(held.device(), Emitter(procedure, finish));
            finish();
            // Passed to the main loop because the waiting stops are kept and answered there,
            // without a lock.
            g_idle_add_once([](gpointer self) { static_cast<FprintDevice *>(self)->ProcedureEnded(); }, this);
        }).detach();
    } catch (const std::system_error &) {
        // Undoes the two steps above that the thread would have undone at its end; procedure_ is
        // not set yet, so the client may start again without a stop.
        quorin_log(quorin_log_level_debug, "desktop API: the procedure thread did not start");
        running_ = false;
        gate_.Free();
        call.Fail(FprintError::kInternal, "the procedure could not be started");
        return false;
    }
    procedure_ = procedure;
    call.Reply();
    return true;
}

// Turns the procedure's own signals into the status texts of this API; the first callback is for
// progress, the second for the outcome. Both run on the procedure's thread. The procedure's
// message text is dropped, since the desktop's signal has room only for the status and the done
// flag.
StatusEmitter FprintDevice::Emitter(DesktopProcedure procedure, std::function<void()> finish) {
    return {[this, procedure](int code, const std::string &) {
                if (const char *status = StatusFor(procedure, false, code)) EmitStatus(procedure, status, false);
            },
            [this, procedure, finish](int code, const std::string &) {
                // Free before the outcome, so that a client may start again when it sees it.
                finish();
                EmitStatus(procedure, StatusFor(procedure, true, code), true);
            }};
}

void FprintDevice::ProcedureEnded() {
    quorin_log(quorin_log_level_debug, "desktop API: the procedure ended");
    // The list is emptied as it is taken, so each waiting stop gets one reply. When the procedure
    // ended before the client called a stop, the list is empty.
    for (GDBusMethodInvocation *stop : std::exchange(stopsWaiting_, {}))
        g_dbus_method_invocation_return_value(stop, nullptr);
}

void FprintDevice::EnrollStop(Call &call) { Stop(call, DesktopProcedure::kEnroll); }

void FprintDevice::VerifyStop(Call &call) { Stop(call, DesktopProcedure::kVerify); }

void FprintDevice::Stop(Call &call, DesktopProcedure procedure) {
    // A stop must match what was started: VerifyStop during an enrolment is refused and the
    // enrolment goes on.
    if (procedure_ != procedure) {
        call.Fail(FprintError::kNoActionInProgress, NamesOf(procedure).notInProgress);
        return;
    }
    // Cleared before the procedure has ended, so a second stop is refused while the first still
    // waits for its answer.
    procedure_ = DesktopProcedure::kNone;
    if (running_) {
        // The answer waits for the end, so that the client may start again at once.
        procedures_.zkfp_stop_enroll();
        // Taken out of the call, whose destructor would otherwise answer it with an error on
        // return; ProcedureEnded replies to it later.
        stopsWaiting_.push_back(call.Take());
        return;
    }
    call.Reply();
}

// Called from the procedure's thread and, for a full store, from the main loop. The signal has no
// destination and so goes to all who listen, not just to the claimant. A failed emission is only
// logged and the procedure goes on.
void FprintDevice::EmitStatus(DesktopProcedure procedure, const char *status, bool done) {
    GError *error = nullptr;
    if (!g_dbus_connection_emit_signal(connection_, nullptr, kFprintDevicePath, kFprintDeviceInterface,
                                       NamesOf(procedure).signal, g_variant_new("(sb)", status, done), &error)) {
        quorin_log(quorin_log_level_debug, "desktop API: emit %s failed: %s", NamesOf(procedure).signal,
                   error->message);
        g_error_free(error);
    }
}

// Takes over the floating values it is given. The new values travel in the signal itself, so the
// list of invalidated names at its end stays empty, which is what nullptr for the "as" part stands
// for.
void FprintDevice::EmitPropertiesChanged(std::initializer_list<std::pair<const char *, GVariant *>> changed) {
    GVariantBuilder values;
    g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
    for (const auto &[name, value] : changed) g_variant_builder_add(&values, "{sv}", name, value);
    g_dbus_connection_emit_signal(connection_, nullptr, kFprintDevicePath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kFprintDeviceInterface, &values, nullptr), nullptr);
}

}  // namespace fpservice
