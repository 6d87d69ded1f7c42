#pragma once

#include <QString>
#include <optional>

// A profile's configuration comes from the network and OpenVPN runs it as root: refuse
// anything in it that runs a program, loads code, redirects OpenVPN's own files or sends a
// root-readable file to a peer, and any line OpenVPN could read differently from us.
namespace ProfileGuard {

// The text that names what is refused, or none when the configuration may run.
std::optional<QString> refusal(const QString &configuration);

} // namespace ProfileGuard
