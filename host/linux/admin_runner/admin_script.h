#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace AdminScript {

// The shell command inside `do shell script "..." with administrator privileges`, the one
// AppleScript form the app sends, with the app's escaping undone: \\ becomes \ and \" becomes ".
// Anything else gives none, and `why` (when given) says what is wrong without quoting the
// command, which may hold private details.
std::optional<std::string> shellCommandOf(std::string_view source, std::string *why = nullptr);

} // namespace AdminScript
