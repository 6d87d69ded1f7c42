#pragma once

#include <string>

// The caller's side of the runner: has pkexec start this program again as root with the same
// script, so that polkit's graphical agent asks for an administrator's password.
namespace Elevation {

// pkexec's answers: the dialog was dismissed; not authorised, or it could not ask at all.
constexpr int pkexecDismissed = 126;
constexpr int pkexecNotAuthorised = 127;

// Runs pkexec for `self -e script` and answers like osascript: 0 done, 1 failed (with "-128"
// on standard error when no administrator's password was given), or the root run's own code.
// A stop asked meanwhile ends pkexec, and with it the prompt.
int run(const std::string &self, const std::string &script);

} // namespace Elevation
