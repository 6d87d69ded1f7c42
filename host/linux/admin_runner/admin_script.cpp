#include "admin_script.h"

namespace AdminScript {

namespace {

constexpr std::string_view opening = "do shell script \"";
constexpr std::string_view closing = "\" with administrator privileges";

std::optional<std::string> refuse(std::string *why, const char *reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<std::string> shellCommandOf(std::string_view source, std::string *why)
{
    if (!source.starts_with(opening))
        return refuse(why, "the script does not start with 'do shell script \"'");

    std::string command;
    for (std::size_t i = opening.size(); i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\\') {
            if (i + 1 == source.size())
                return refuse(why, "the script ends in a backslash");
            const char next = source[i + 1];
            if (next != '\\' && next != '"')
                return refuse(why, "a backslash in the command is not followed by \\ or \"");
            command += next;
            ++i;
        } else if (c == '"') {
            // The first unescaped quote must be the closing one, right before the suffix.
            if (source.substr(i) == closing) {
                if (command.empty())
                    return refuse(why, "the command is empty");
                return command;
            }
            if (source.ends_with(closing))
                return refuse(why, "the command contains an unescaped double quote");
            return refuse(why, "the script does not end with '\" with administrator privileges'");
        } else {
            command += c;
        }
    }
    return refuse(why, "the command's closing double quote is missing");
}

} // namespace AdminScript
