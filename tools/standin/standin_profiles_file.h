#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// An account's nodes for the stand-in from a file, for a demo whose nodes are real servers.
// The file holds a JSON array of profile objects as the service sends them; an object may
// name its OpenVPN configuration by "ovpn_file" (a path, relative to the file's folder)
// instead of carrying it as "ovpn".
namespace StandInProfilesFile {

// The profiles, each with its configuration inline; none when the file cannot be read or is
// not such an array, and `why` (when given) says what is wrong.
std::optional<nlohmann::ordered_json> load(const QString &path, QString *why = nullptr);

} // namespace StandInProfilesFile
