/*
 * Takes a caller through its authorization steps with one polkit question at a time. AskNext asks
 * for the current action, and OnResult moves on to the next step or the next alternative and calls
 * AskNext again. The Check holds the position and the answer callback and travels with the pending
 * question, so the callback runs once: true after the last step, false when a step has no
 * alternative left or polkit cannot be reached.
 */
#include "fprint_authority.h"

#include <memory>
#include <utility>

#include <polkit/polkit.h>

#include "service_log.h"

namespace fpservice {

namespace {

struct ActionName {
    FprintAction action;
    const char *id;
};
constexpr ActionName kActionNames[] = {
    {FprintAction::kVerify, "net.reactivated.fprint.device.verify"},
    {FprintAction::kEnroll, "net.reactivated.fprint.device.enroll"},
    {FprintAction::kSetUsername, "net.reactivated.fprint.device.setusername"},
};

// One check in progress: the steps left, and the action of the current step that is
// being asked for.
struct Check {
    std::string busName;
    AuthorizationSteps steps;
    std::function<void(bool)> answer;
    std::size_t step = 0;
    std::size_t alternative = 0;
};

void AskNext(std::unique_ptr<Check> check);

void OnResult(GObject *source, GAsyncResult *result, gpointer data) {
    // Takes back the ownership that AskNext released into the user data; unless AskNext hands it
    // on again, the check is freed here.
    std::unique_ptr<Check> check(static_cast<Check *>(data));
    GError *error = nullptr;
    PolkitAuthorizationResult *verdict =
        polkit_authority_check_authorization_finish(POLKIT_AUTHORITY(source), result, &error);
    bool authorized = false;
    if (verdict == nullptr) {
        quorin_log(quorin_log_level_warn, "polkit did not answer for %s: %s",
                   ActionId(check->steps[check->step][check->alternative]), error->message);
        g_error_free(error);
    } else {
        authorized = polkit_authorization_result_get_is_authorized(verdict);
        g_object_unref(verdict);
    }
    // With steps {{kSetUsername}, {kVerify, kEnroll}} and the verdicts yes, no, yes, the position
    // goes from step 0 to step 1, then to alternative 1, then to step 2, which is the end. A
    // missing verdict counts as a no.
    if (authorized) {
        ++check->step;
        check->alternative = 0;
    } else if (++check->alternative == check->steps[check->step].size()) {
        check->answer(false);
        return;
    }
    AskNext(std::move(check));
}

void AskNext(std::unique_ptr<Check> check) {
    // An empty list of steps is granted without a question.
    if (check->step == check->steps.size()) {
        check->answer(true);
        return;
    }
    GError *error = nullptr;
    PolkitAuthority *authority = polkit_authority_get_sync(nullptr, &error);
    if (authority == nullptr) {
        quorin_log(quorin_log_level_warn, "polkit cannot be reached: %s", error->message);
        g_error_free(error);
        check->answer(false);
        return;
    }
    PolkitSubject *subject = polkit_system_bus_name_new(check->busName.c_str());
    const char *action = ActionId(check->steps[check->step][check->alternative]);
    polkit_authority_check_authorization(authority, subject, action, nullptr,
                                         POLKIT_CHECK_AUTHORIZATION_FLAGS_ALLOW_USER_INTERACTION, nullptr, OnResult,
                                         check.release());
    g_object_unref(subject);
    g_object_unref(authority);
}

}  // namespace

const char *ActionId(FprintAction action) {
    for (const ActionName &name : kActionNames)
        if (name.action == action) return name.id;
    return "";
}

void CheckAuthorization(const std::string &busName, AuthorizationSteps steps,
                        std::function<void(bool authorized)> answer) {
    AskNext(std::make_unique<Check>(Check{busName, std::move(steps), std::move(answer)}));
}

}  // namespace fpservice
