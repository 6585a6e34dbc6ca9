// Whether a caller of the desktop's fingerprint API may do what it asks, in polkit's
// words: the three actions of that API, checked for the caller's bus name.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace fpservice {

enum class FprintAction { kVerify, kEnroll, kSetUsername };

// The polkit action id of an action.
const char *ActionId(FprintAction action);

// What a call needs: every step, and of each step one of its actions.
using AuthorizationSteps = std::vector<std::vector<FprintAction>>;

// Asks polkit, without holding up the main loop, whether the bus name may take the
// steps; polkit may ask the person to authenticate first. Answers on the main loop;
// false also when polkit cannot be asked.
void CheckAuthorization(const std::string &busName, AuthorizationSteps steps,
                        std::function<void(bool authorized)> answer);

}  // namespace fpservice
