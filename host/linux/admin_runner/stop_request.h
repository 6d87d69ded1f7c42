#pragma once

// A stop asked of the runner: SIGTERM, SIGINT or SIGHUP, or (when the app feeds the runner's
// standard input through a pipe) the app closing that pipe. Root cannot be signalled by the
// user once pkexec has handed over, so the closed pipe is the app's way to say "stop" then.
namespace StopRequest {

// Installs the signal handlers (before anything is started).
void watch();
// Whether a stop signal came.
bool signalled();
// Whether a stop signal came or the app closed its end of the standard input pipe.
bool asked();

} // namespace StopRequest
