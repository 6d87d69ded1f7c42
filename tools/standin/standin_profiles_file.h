#pragma once

#include "standin_server.h"

#include <QString>
#include <optional>

// Profiles for the stand-in's "/profiles" from a file, for a demo whose nodes are real
// servers. The file holds a JSON array of profile objects as the service sends them; an
// object may name its OpenVPN configuration by "ovpn_file" (a path, relative to the file's
// folder) instead of carrying it as "ovpn".
namespace StandInProfilesFile {

// The reply that lists them, given to signed-in requests only; none when the file cannot be
// read or is not such an array, and `why` (when given) says what is wrong.
std::optional<StandInReply> load(const QString &path, QString *why = nullptr);

} // namespace StandInProfilesFile
