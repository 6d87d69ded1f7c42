#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// A profile's configuration comes from the network and OpenVPN runs it as root. Only
// directives known to be harmless on a client may pass: nothing that runs a program, loads
// code, names a file to write, steers OpenVPN's own process or files, or sends a root-readable
// file to a peer; and no line that OpenVPN could read differently from us.
namespace ProfileGuard {

// The text that names what is refused, or none when the configuration may run. Give it the
// exact bytes OpenVPN will read: the guard reads them as OpenVPN 2.6 does.
std::optional<QString> refusal(const QByteArray &configuration);

} // namespace ProfileGuard
