/*
 * Answers the method calls of the service's bus object and runs enrolment and verification on
 * worker threads. OnMethodCall finds the method in kMethods, has its arguments checked and passes
 * a Call to the handler, which answers it once. Handlers that act for a user first go through
 * MayAct. For enroll and verify, AdmitWorker then opens the session, holds it and takes the gate's
 * one procedure slot, and StartWorker starts a detached thread and replies. Outcomes come later as
 * broadcast signals through EmitStatus. Who started the worker is kept under starterMutex_ for
 * MayStop.
 */
#include "bus_object.h"

#include <unistd.h>

#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "access_control.h"
#include "bus_names.h"
#include "service_log.h"

namespace fpservice {

namespace {

constexpr const char *kNotForThatUser =
    "permission denied: a caller other than root may act only for the user id that is its login name";
constexpr const char *kUnknownCaller = "permission denied: the caller's Unix user is unknown";
constexpr const char *kNotTheStarter =
    "permission denied: only root or the user that started the running procedure may stop it";
constexpr const char *kNoRoomForFinger =
    "too many fingers: the user has the most fingers allowed; delete one or enrol again under a name it has";

using enum ArgumentKind;

// Opens, releases and open checks made here count for this front alone. The desktop front has its
// own claim, and the session is closed only when neither claim is left.
constexpr DeviceGate::Front kOwnFront = DeviceGate::Front::kOwnInterface;

// GDBus sends an error of this domain under the name listed for its code. A new code needs a row
// here, or clients would see a name that GLib makes up.
const GDBusErrorEntry kErrorNames[] = {
    {kErrorDeviceUnusable, "org.quorin.nelvar.fpservice.Error.Device"},
    {kErrorThreadStart, "org.quorin.nelvar.fpservice.Error.Thread"},
};

int ThreadId() { return static_cast<int>(gettid()); }

}  // namespace

// The domain is registered on the first call and later calls find the quark set, so every error
// reply can go through here.
GQuark ServiceErrorQuark() {
    static gsize quark = 0;
    g_dbus_error_register_error_domain("quorin_fp_service", &quark, kErrorNames, G_N_ELEMENTS(kErrorNames));
    return static_cast<GQuark>(quark);
}

// One method call: its arguments, its caller and the ways to answer it.
struct TestObj::Call {
    Call(GDBusConnection *connection_, GDBusMethodInvocation *invocation_, GVariant *parameters_, const char *sender_,
         const char *method_)
        : connection(connection_), invocation(invocation_), parameters(parameters_), sender(sender_), method(method_) {}

    // Borrowed from GDBus for the length of the dispatch. Workers outlive that, so enroll and
    // verify copy what they need and never hand the Call to the thread. An answer gives up the
    // invocation: a call gets exactly one, and these pointers count as gone afterwards.
    GDBusConnection *connection;
    GDBusMethodInvocation *invocation;
    GVariant *parameters;
    const char *sender;
    const char *method;

    // Copies the characters before the child that owns them is released. The index and type must
    // fit the method's signature, which GDBus checks against the interface description before it
    // dispatches.
    std::string Text(gsize index) const {
        GVariant *child = g_variant_get_child_value(parameters, index);
        std::string text = g_variant_get_string(child, nullptr);
        g_variant_unref(child);
        return text;
    }
    int Int(gsize index) const {
        GVariant *child = g_variant_get_child_value(parameters, index);
        const int value = g_variant_get_int32(child);
        g_variant_unref(child);
        return value;
    }
    // The caller's Unix user, asked of the bus daemon once per call.
    std::optional<uid_t> CallerUid() {
        // The flag, not uid_, records that the question was asked, so an unknown user is
        // remembered too and MayAct followed by Refuse costs one query.
        if (!uidAsked_) uid_ = fpservice::CallerUid(connection, sender);
        uidAsked_ = true;
        return uid_;
    }

    // Without a value GDBus sends an empty tuple, the reply of a method that returns nothing.
    void Reply(GVariant *value = nullptr) { g_dbus_method_invocation_return_value(invocation, value); }
    void Fail(int code, const std::string &message) {
        g_dbus_method_invocation_return_error_literal(invocation, ServiceErrorQuark(), code, message.c_str());
    }
    // The answer of a method that fails without saying why.
    void FailGeneric() {
        // resetDevice, for example, answers "Method resetDevice failed" under a standard D-Bus
        // error name, outside the service's own domain.
        const std::string message = std::string("Method ") + method + " failed";
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", message.c_str());
    }

private:
    bool uidAsked_ = false;
    std::optional<uid_t> uid_;
};

// Each kind stands at the position of the argument it checks. Positions left out become
// kUnchecked, the enumerator with value 0. A row may therefore list fewer kinds than the method
// has arguments, but not more, because ArgumentsAcceptable would then read past the last
// parameter.
const TestObj::MethodEntry TestObj::kMethods[] = {
    {"getDeviceName", &TestObj::getDeviceName},
    {"getDeviceCount", &TestObj::getDeviceCount},
    {"setStorageType", &TestObj::setStorageType},
    {"openDevice", &TestObj::openDevice},
    {"releaseDevice", &TestObj::releaseDevice},
    {"resetDevice", &TestObj::failWithoutDescription},
    {"enroll", &TestObj::enroll, {kUserId, kFingerName}},
    {"stopEnroll", &TestObj::stopEnroll},
    {"verify", &TestObj::verify, {kUserId, kTryCount}},
    {"verifyStop", &TestObj::verifyStop},
    {"deleteFingerByName", &TestObj::deleteFingerByName, {kUserId, kFingerName}},
    {"deleteAllFeatureByUserId", &TestObj::deleteAllFeatureByUserId, {kUserId}},
    {"listfingers", &TestObj::listfingers, {kUserId}},
    {"renamefingerName", &TestObj::renamefingerName, {kUserId, kFingerName, kFingerName}},
    {"exportAllDataFromDevice", &TestObj::failWithoutDescription, {kPath}},
    {"exportDataStop", &TestObj::doNothing},
    {"importAllDataToDevice", &TestObj::failWithoutDescription, {kPath}},
    {"importDataStop", &TestObj::doNothing},
};

// The connection is kept by a reference of its own. The gate and the procedures are only borrowed
// and have to outlive this object and its detached workers.
TestObj::TestObj(GDBusConnection *connection, DeviceGate &gate, Procedures &procedures)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), gate_(gate), procedures_(procedures) {}

TestObj::~TestObj() {
    // GDBus holds a bare pointer to this object, so dispatching has to end before the members go.
    // Id 0 means that nothing is registered.
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
}

bool TestObj::Register(GDBusInterfaceInfo *interface, GError **error) {
    // Calls are dispatched on the main context that was the thread's default at registration, so
    // handlers run one after another and refusals_ and the gate's open flags need no lock. The
    // null entries leave properties without handlers.
    static const GDBusInterfaceVTable vtable = {&TestObj::OnMethodCall, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_, kObjectPath, interface, &vtable, this, nullptr, error);
    return registration_ != 0;
}

void TestObj::OnMethodCall(GDBusConnection *connection, const char *sender, const char *, const char *,
                           const char *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer self) {
    TestObj &object = *static_cast<TestObj *>(self);
    Call call{connection, invocation, parameters, sender, method};
    for (const MethodEntry &entry : kMethods) {
        if (std::string_view(entry.name) == method) {
            // A refused call has already been answered by ArgumentsAcceptable, so the handler must
            // not run and answer it again.
            if (object.ArgumentsAcceptable(call, entry)) (object.*entry.handle)(call);
            return;
        }
    }
    // The interface description admits only the methods above.
    call.FailGeneric();
}

bool TestObj::ArgumentsAcceptable(Call &call, const MethodEntry &entry) {
    const GDBusMethodInfo *info = g_dbus_method_invocation_get_method_info(call.invocation);
    for (gsize index = 0; index < entry.arguments.size(); ++index) {
        const ArgumentKind kind = entry.arguments[index];
        // Tested before the parameter is fetched, because the unused tail of the array may have no
        // parameter behind it. For verify, indexes 0 and 1 are checked and index 2 stops here.
        if (kind == kUnchecked) continue;
        GVariant *argument = g_variant_get_child_value(call.parameters, index);
        const char *problem = nullptr;
        if (g_variant_is_of_type(argument, G_VARIANT_TYPE_STRING)) {
            gsize length = 0;
            const char *text = g_variant_get_string(argument, &length);
            problem = TextProblem(kind, std::string_view(text, length));
        } else {
            // A checked argument that is not a string is read as a 32-bit integer, so kMethods may
            // give a kind only to arguments of these two types.
            problem = NumberProblem(kind, g_variant_get_int32(argument));
        }
        // The reason is a fixed text and not part of the argument, so it can still be used after
        // this.
        g_variant_unref(argument);
        if (problem != nullptr) {
            Refuse(call, G_DBUS_ERROR_INVALID_ARGS,
                   std::string("invalid argument ") + info->in_args[index]->name + ": " + problem);
            return false;
        }
    }
    return true;
}

void TestObj::Refuse(Call &call, GDBusError error, const std::string &message) {
    const std::optional<uid_t> uid = call.CallerUid();
    // Callers whose user is unknown share the key -1 and so draw on one budget together. Only the
    // log line is rationed; the error reply goes out every time.
    const RefusalBudget::Verdict verdict =
        refusals_.Admit(uid.value_or(static_cast<uid_t>(-1)), RefusalBudget::Clock::now());
    if (verdict.log) {
        const std::string caller = uid ? std::to_string(*uid) : "unknown";
        const std::string heldBack =
            verdict.heldBack > 0 ? " (and " + std::to_string(verdict.heldBack) + " earlier refusals not logged)" : "";
        quorin_log(quorin_log_level_debug, "%s refused, caller uid %s: %s%s", call.method, caller.c_str(),
                   message.c_str(), heldBack.c_str());
    }
    // Comes after the log line because it gives up the invocation, while the log line still reads
    // the call's method name.
    g_dbus_method_invocation_return_error_literal(call.invocation, G_DBUS_ERROR, error, message.c_str());
}

void TestObj::EmitStatus(const char *signal, const std::string &id, int code, const std::string &msg) {
    quorin_log(quorin_log_level_debug, "emit signal %s", signal);
    GError *error = nullptr;
    // No destination is given, so the signal is broadcast and clients recognise theirs by the id.
    // A failed emit is only logged and the worker carries on.
    if (!g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kInterfaceName, signal,
                                       g_variant_new("(sis)", id.c_str(), code, msg.c_str()), &error)) {
        quorin_log(quorin_log_level_debug, "emit signal %s failed: %s", signal, error->message);
        g_error_free(error);
    }
}

bool TestObj::MayAct(Call &call, const std::string &userId) {
    const std::optional<uid_t> uid = call.CallerUid();
    if (!uid) {
        Refuse(call, G_DBUS_ERROR_ACCESS_DENIED, kUnknownCaller);
        return false;
    }
    if (!MayActFor(*uid, userId)) {
        Refuse(call, G_DBUS_ERROR_ACCESS_DENIED, kNotForThatUser);
        return false;
    }
    return true;
}

// A command-line client's connection is gone by the time its user wants to stop what
// it started, so the starter's user may stop it from another connection.
bool TestObj::MayStop(Call &call) {
    // With no procedure running there is nothing to protect, so a stop that comes late is let
    // through for any caller.
    if (!gate_.Busy()) return true;
    std::optional<uid_t> starterUid;
    {
        // The lock covers just the reading of the starter. CallerUid below may wait for the bus
        // daemon, and a finishing worker needs this mutex.
        std::lock_guard lock(starterMutex_);
        if (call.sender != nullptr && starter_ == call.sender) return true;
        starterUid = starterUid_;
    }
    const std::optional<uid_t> uid = call.CallerUid();
    // If :1.42 of uid 1000 started the worker, :1.57 of uid 1000 may stop it and so may uid 0, but
    // uid 1001 is refused. An empty starterUid matches nobody, because uid holds a value here.
    if (uid && (*uid == 0 || uid == starterUid)) return true;
    Refuse(call, G_DBUS_ERROR_ACCESS_DENIED, kNotTheStarter);
    return false;
}

void TestObj::getDeviceName(Call &call) {
    quorin_log(quorin_log_level_debug, "mydbus_get_device_name call");
    call.Reply(g_variant_new("(s)", kDeviceName));
}

void TestObj::getDeviceCount(Call &call) {
    quorin_log(quorin_log_level_debug, "mydbus_get_device_count call");
    call.Reply(g_variant_new("(i)", gate_.CountModules()));
}

void TestObj::setStorageType(Call &call) {
    sto_type = call.Int(0);
    quorin_log(quorin_log_level_debug, "mydbus_set_storage_type type:%d", sto_type);
    call.Reply();
}

bool TestObj::OpenOrFail(Call &call, int dev_num) {
    quorin_log(quorin_log_level_debug, "mydbus_open_device call,dev_num:%d", dev_num);
    // Asks for this front's claim, not for the module's state. When only the desktop front has the
    // session open, gate_.Open still runs and records the claim, so that a release by the desktop
    // leaves the session open. dev_num goes only to the log.
    if (gate_.IsOpenFor(kOwnFront)) {
        quorin_log(quorin_log_level_debug, "[%s:%d] device is already open!", __func__, __LINE__);
        return true;
    }
    const int result = gate_.Open(kOwnFront);
    if (result != 0) {
        quorin_log(quorin_log_level_debug, "device open failed,ret=%d", result);
        call.Fail(kErrorDeviceUnusable, "[ fpservice Dbus ] fail to open device,ret=" + std::to_string(result));
        return false;
    }
    quorin_log(quorin_log_level_debug, "[%s:%d] device open sucess!", __func__, __LINE__);
    return true;
}

void TestObj::openDevice(Call &call) {
    if (OpenOrFail(call, call.Int(0))) call.Reply();
}

void TestObj::releaseDevice(Call &call) {
    if (gate_.IsOpenFor(kOwnFront)) {
        // Drops the claim and returns at once. The close follows after the release delay and waits
        // for a running worker, so the reply does not mean that the module is closed.
        gate_.Release(kOwnFront);
        quorin_log(quorin_log_level_debug, "device release sucess");
    }
    call.Reply();
}

std::optional<DeviceLifecycle::Lease> TestObj::AdmitWorker(Call &call, Procedure procedure) {
    if (!gate_.IsOpenFor(kOwnFront) && !OpenOrFail(call, 0)) return std::nullopt;
    // Taken before the slot, so that a failure here leaves no slot to give back. If the slot turns
    // out to be taken, returning destroys the lease and ends the hold.
    std::optional<DeviceLifecycle::Lease> lease = gate_.Hold();
    if (!lease) {
        if (procedure == Procedure::kEnroll)
            quorin_log(quorin_log_level_debug, "[%d] device is not open!", __LINE__);
        else
            quorin_log(quorin_log_level_debug, "device is not open!");
        call.Fail(kErrorDeviceUnusable, "device is not open!");
        return std::nullopt;
    }
    if (!gate_.TryTake()) {
        if (procedure == Procedure::kEnroll)
            quorin_log(quorin_log_level_debug, "[%s:%d]  device is busy!", __func__, __LINE__);
        else
            quorin_log(quorin_log_level_debug, "device is busy!");
        call.Fail(kErrorDeviceUnusable, "device is busy!");
        return std::nullopt;
    }
    return lease;
}

template <typename Work>
void TestObj::StartWorker(Call &call, DeviceLifecycle::Lease lease, Work work) {
    {
        std::lock_guard lock(starterMutex_);
        starter_ = call.sender != nullptr ? call.sender : "";
        starterUid_ = call.CallerUid();
    }
    // Reset before the thread exists; done inside the worker, it could wipe out a value set after
    // the start.
    procedures_.breakOffStatus = 0;
    try {
        std::thread([this, lease = std::move(lease), work = std::move(work)]() mutable {
            // Declared first and so destroyed last: the session stays held until the work and the
            // final freeService are over.
            const DeviceLifecycle::Lease held = std::move(lease);
            // Copies of freeService, such as the one in Emitter's outcome function, refer to this
            // local and must not be used once the thread's body has ended.
            bool freed = false;
            const std::function<void()> freeService = [this, &freed] {
                // Only the first call counts. Once worker A has freed the slot with its outcome,
                // worker B may take it, and A's closing call would otherwise clear B's starter and
                // B's slot.
                if (std::exchange(freed, true)) return;
                {
                    std::lock_guard lock(starterMutex_);
                    starter_.clear();
                    starterUid_.reset();
                }
                // Last, because from here on another call can take the slot and record its own
                // starter, which a later clear would erase.
                gate_.Free();
            };
            work(held.device(), freeService);
            // Covers work that returns without having reported an outcome; otherwise the service
            // would stay busy.
            freeService();
        }).detach();
    } catch (const std::system_error &) {
        quorin_log(quorin_log_level_debug, "pthread_create failed!");
        // No worker will free the slot, so it is given back here. The lease goes with the
        // discarded closure.
        gate_.Free();
        call.Fail(kErrorThreadStart, "pthread_create failed!");
        return;
    }
    // The thread is already running, so its first signals may go out before this reply.
    call.Reply();
}

StatusEmitter TestObj::Emitter(const char *signal, const std::string &userId,
                               const std::function<void()> &freeService) {
    // The user id and freeService are copied, but signal stays a bare pointer, which is why the
    // callers pass literals.
    return {[this, signal, userId](int code, const std::string &msg) { EmitStatus(signal, userId, code, msg); },
            [this, signal, userId, freeService](int code, const std::string &msg) {
                // A client may start its next procedure as soon as it sees the outcome; signalled
                // first, it could be told that the device is busy.
                freeService();
                EmitStatus(signal, userId, code, msg);
            }};
}

void TestObj::enroll(Call &call) {
    std::string userId = call.Text(0);
    std::string fingerName = call.Text(1);
    if (!MayAct(call, userId)) return;
    quorin_log(quorin_log_level_debug, "mydbus_enroll call,userId:%s,fingerName:%s", LogExcerpt(userId).c_str(),
               LogExcerpt(fingerName).c_str());
    // Asked after MayAct, so that a caller learns nothing about another user's fingers, and before
    // AdmitWorker, so that a refusal neither opens the module nor takes the slot.
    if (!procedures_.store.HasRoomFor(userId, fingerName)) {
        Refuse(call, G_DBUS_ERROR_LIMITS_EXCEEDED, kNoRoomForFinger);
        return;
    }
    std::optional<DeviceLifecycle::Lease> lease = AdmitWorker(call, Procedure::kEnroll);
    if (!lease) return;
    StartWorker(call, std::move(*lease),
                [this, userId, fingerName](pJsDevHandle device, const std::function<void()> &freeService) {
                    enroll_thread_func(device, userId, fingerName, freeService);
                });
    quorin_log(quorin_log_level_debug, "mydbus_enroll call out");
}

void TestObj::enroll_thread_func(pJsDevHandle device, const std::string &userId, const std::string &fingerName,
                                 const std::function<void()> &freeService) {
    quorin_log(quorin_log_level_debug, " in enroll thread ,thread id:%d", ThreadId());
    const int result =
        procedures_.zkfp_enroll(device, userId, fingerName, Emitter("enrollStatusChanged", userId, freeService));
    // The method call is answered separately by StartWorker, so this result goes only to the log.
    if (result != 0)
        quorin_log(quorin_log_level_debug, "[%s:%d] enroll faild!,ret=%d!", __func__, __LINE__, result);
    else
        quorin_log(quorin_log_level_debug, "[%s:%d] enroll sucess!", __func__, __LINE__);
    quorin_log(quorin_log_level_debug, " out enroll thread ,thread id:%d", ThreadId());
}

void TestObj::verify(Call &call) {
    std::string userId = call.Text(0);
    // ArgumentsAcceptable has already checked it as a kTryCount, so it goes to the worker as it
    // is.
    const int tryCount = call.Int(1);
    if (!MayAct(call, userId)) return;
    quorin_log(quorin_log_level_debug, "mydbus_verify call,userId:%s", LogExcerpt(userId).c_str());
    std::optional<DeviceLifecycle::Lease> lease = AdmitWorker(call, Procedure::kVerify);
    if (!lease) return;
    StartWorker(call, std::move(*lease),
                [this, userId, tryCount](pJsDevHandle device, const std::function<void()> &freeService) {
                    verify_thread_func(device, userId, tryCount, freeService);
                });
    quorin_log(quorin_log_level_debug, "mydbus_verify call out");
}

void TestObj::verify_thread_func(pJsDevHandle device, const std::string &userId, int tryCount,
                                 const std::function<void()> &freeService) {
    quorin_log(quorin_log_level_debug, " in verify thread ,thread id:%d", ThreadId());
    const int result =
        procedures_.zkfp_verify(device, userId, tryCount, Emitter("verifyStatusChanged", userId, freeService));
    if (result != 0)
        quorin_log(quorin_log_level_debug, "verify faild!,ret=%d", result);
    else
        quorin_log(quorin_log_level_debug, "verify sucess!");
    quorin_log(quorin_log_level_debug, " out verify thread ,thread id:%d", ThreadId());
}

void TestObj::stopEnroll(Call &call) {
    if (!MayStop(call)) return;
    procedures_.zkfp_stop_enroll();
    quorin_log(quorin_log_level_debug, "mydbus_stop_enroll call ");
    call.Reply();
}

void TestObj::verifyStop(Call &call) {
    if (!MayStop(call)) return;
    procedures_.zkfp_verify_stop();
    quorin_log(quorin_log_level_debug, "mydbus_verify_stop call ");
    call.Reply();
}

void TestObj::deleteFingerByName(Call &call) {
    const std::string userId = call.Text(0);
    const std::string fingerName = call.Text(1);
    if (!MayAct(call, userId)) return;
    // The result goes only to the log; the caller gets the same empty reply whatever it is.
    const int result = procedures_.store.DeleteFinger(userId, fingerName);
    quorin_log(quorin_log_level_debug, "delete finger by name, ret=%d", result);
    call.Reply();
}

void TestObj::deleteAllFeatureByUserId(Call &call) {
    const std::string userId = call.Text(0);
    if (!MayAct(call, userId)) return;
    const int result = procedures_.store.DeleteUser(userId);
    quorin_log(quorin_log_level_debug, "delete all features of a user, ret=%d", result);
    call.Reply();
}

void TestObj::listfingers(Call &call) {
    const std::string userId = call.Text(0);
    if (!MayAct(call, userId)) return;
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    const std::optional<std::vector<std::string>> fingers = procedures_.store.getFingerNames(userId);
    // A missing list is answered with an empty array, so clients cannot tell it from a user
    // without fingers.
    if (!fingers) {
        quorin_log(quorin_log_level_debug, "zkfp_listfingers return null");
    } else {
        for (const std::string &name : *fingers) g_variant_builder_add(&names, "s", name.c_str());
    }
    // Building the tuple also ends the builder and takes over its contents, so there is nothing to
    // clear.
    call.Reply(g_variant_new("(as)", &names));
}

void TestObj::renamefingerName(Call &call) {
    if (!MayAct(call, call.Text(0))) return;
    call.Reply();
}

void TestObj::doNothing(Call &call) { call.Reply(); }

void TestObj::failWithoutDescription(Call &call) { call.FailGeneric(); }

}  // namespace fpservice
