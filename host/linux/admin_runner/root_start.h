#pragma once

#include "admin_script.h"

#include <sys/types.h>

// The root side of a start. What root OpenVPN reads and writes lies in a folder of root's
// own, made for this start: a copy of the caller's profile taken without following links and
// judged by the profile guard, a copy of the management password, and a log and a control
// file that belong to the caller (so the app can tail the log and ask for a stop) but that
// the caller cannot replace. A root supervisor stays with OpenVPN: it ends OpenVPN when the
// app asks through the control file, or when the app never took charge of it, and removes
// the folder once OpenVPN has ended.
namespace RootStart {

// The user the start is made for: pkexec names the one who asked; else whoever runs us.
uid_t caller();

// Checks the caller's working folder from the caller's side, before any prompt: a folder of
// the caller's own, not a link, that nobody else can write. Says why not.
bool callersFolder(const std::string &path, uid_t caller, std::string *why);

// Starts OpenVPN as root for `request`. Prints the folder root OpenVPN uses on standard
// output and answers 0 once OpenVPN has detached; else says why on standard error and
// answers 1 (failed, with "-128" when a stop was asked first) or 2 (refused).
int start(const AdminScript::StartRequest &request, uid_t caller);

} // namespace RootStart
