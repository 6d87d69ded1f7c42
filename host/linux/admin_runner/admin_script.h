#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AdminScript {

// The shell command inside `do shell script "..." with administrator privileges`, the one
// AppleScript form the app sends, with the app's escaping undone: \\ becomes \ and \" becomes ".
// Anything else gives none, and `why` (when given) says what is wrong without quoting the
// command, which may hold private details.
std::optional<std::string> shellCommandOf(std::string_view source, std::string *why = nullptr);

// The only command the runner runs as root: the app's OpenVPN start.
struct StartRequest
{
    std::string program;
    std::string workDir; // the app's working folder, absolute and plain
    int port = 0;        // the management port on 127.0.0.1
};

// The OpenVPN programs the runner may start: the engine's search list less the one kept
// beside the app, which is only as safe as the folder the app was unpacked to.
const std::vector<std::string> &openVpnPrograms();

// Reads `command` as exactly the app's start line: 13 words, each in single quotes (a quote
// inside written '\''), one space apart, with a program of `programs`, the fixed options, a
// port and one working folder. Anything else gives none and says why.
std::optional<StartRequest> startOf(std::string_view command,
                                    const std::vector<std::string> &programs,
                                    std::string *why = nullptr);

} // namespace AdminScript
