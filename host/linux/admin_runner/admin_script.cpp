/*
 * Checks text from the app before the runner acts as root. shellCommandOf peels off the
 * AppleScript wrapper and undoes its escaping, and startOf then splits the command into quoted
 * words and accepts it only as the fixed start line, giving the program, working folder and port.
 * Each check returns none at its first failure through refuse, which writes the reason into why
 * when it is given, so callers learn the cause without seeing the command's text.
 */
#include "admin_script.h"

#include <charconv>

namespace AdminScript {

namespace {

constexpr std::string_view opening = "do shell script \"";
constexpr std::string_view closing = "\" with administrator privileges";

template<typename T>
std::optional<T> refuse(std::string *why, const char *reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

// Words as the app quotes them: '...' pieces joined by \' and one space between words.
std::optional<std::vector<std::string>> quotedWords(std::string_view text, std::string *why)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (true) {
        std::string word;
        if (i >= text.size() || text[i] != '\'')
            return refuse<std::vector<std::string>>(why, "a word is not in single quotes");
        while (true) {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                return refuse<std::vector<std::string>>(why, "a single quote is not closed");
            word.append(text.substr(i + 1, end - i - 1));
            i = end + 1;
            // A quote written '\'' continues the word: for 'it'\''s' the first piece gives it, the
            // match appends a quote, and i moves onto the next opening quote, giving it's.
            if (text.substr(i, 3) != "\\''")
                break;
            word += '\'';
            i += 2;
        }
        words.push_back(std::move(word));
        if (i == text.size())
            return words;
        // Exactly one space: a second space would sit where the next opening quote must be.
        if (text[i] != ' ')
            return refuse<std::vector<std::string>>(why, "words are not one space apart");
        ++i;
    }
}

// An absolute path without empty, "." or ".." parts, control characters or a closing "/",
// whose last part begins with "mirask" as the engine names its folders.
bool plainWorkDir(std::string_view path)
{
    // The size check also rejects "/" by itself, which has no parts.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/')
        return false;
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    std::size_t start = 1;
    std::string_view last;
    // For /tmp/mirask-1 the parts are tmp and mirask-1; the loop ends after the last part because
    // start then passes the size.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        last = part;
        start = end + 1;
    }
    return last.starts_with("mirask");
}

std::optional<int> portOf(std::string_view text)
{
    int port = 0;
    // The leading-zero check rejects 0 and padded forms like 080, and the five-digit limit bounds
    // the value before from_chars; 65536 still fails the range check.
    if (text.empty() || text.size() > 5 || text.front() == '0')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<std::string> shellCommandOf(std::string_view source, std::string *why)
{
    if (!source.starts_with(opening))
        return refuse<std::string>(why, "the script does not start with 'do shell script \"'");

    std::string command;
    // For script text a\\b\"c the command is a\b"c; each escape is consumed by skipping i past its
    // second character.
    for (std::size_t i = opening.size(); i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\\') {
            if (i + 1 == source.size())
                return refuse<std::string>(why, "the script ends in a backslash");
            const char next = source[i + 1];
            if (next != '\\' && next != '"')
                return refuse<std::string>(
                    why, "a backslash in the command is not followed by \\ or \"");
            command += next;
            ++i;
        } else if (c == '"') {
            // The first unescaped quote must be the closing one, right before the suffix.
            if (source.substr(i) == closing) {
                if (command.empty())
                    return refuse<std::string>(why, "the command is empty");
                return command;
            }
            // The closing suffix is there, but an unescaped quote came before it, so that quote
            // lies inside the command.
            if (source.ends_with(closing))
                return refuse<std::string>(why, "the command contains an unescaped double quote");
            return refuse<std::string>(
                why, "the script does not end with '\" with administrator privileges'");
        } else {
            command += c;
        }
    }
    return refuse<std::string>(why, "the command's closing double quote is missing");
}

const std::vector<std::string> &openVpnPrograms()
{
    // A fixed list, built once; startOf compares the program word with each entry exactly.
    static const std::vector<std::string> programs{
        "/opt/homebrew/sbin/openvpn", "/opt/homebrew/opt/openvpn/sbin/openvpn",
        "/usr/local/sbin/openvpn",    "/usr/local/opt/openvpn/sbin/openvpn",
        "/usr/sbin/openvpn",
    };
    return programs;
}

std::optional<StartRequest> startOf(std::string_view command,
                                    const std::vector<std::string> &programs, std::string *why)
{
    const auto words = quotedWords(command, why);
    if (!words)
        return std::nullopt;
    // Word 0 is the program, word 4 the folder and word 7 the port; every other word must match
    // the fixed options checked below.
    if (words->size() != 13)
        return refuse<StartRequest>(why, "the command is not the 13 words of an OpenVPN start");
    const std::vector<std::string> &w = *words;

    StartRequest request;
    request.program = w[0];
    request.workDir = w[4];
    bool known = false;
    // Only exact string comparison: no path is resolved or looked up on disk.
    for (const std::string &program : programs)
        known = known || program == request.program;
    if (!known)
        return refuse<StartRequest>(why, "the program is not one of the OpenVPN programs");
    if (!plainWorkDir(request.workDir))
        return refuse<StartRequest>(why, "the working folder is not a plain Mirask folder");
    const std::string &dir = request.workDir;
    const std::optional<int> port = portOf(w[7]);
    if (!port)
        return refuse<StartRequest>(why, "the management port is not a port number");
    request.port = *port;
    // Words naming files must name them directly inside the checked folder: with folder
    // /tmp/mirask-1, word 2 must be /tmp/mirask-1/session.ovpn.
    const bool fixed = w[1] == "--config" && w[2] == dir + "/session.ovpn" && w[3] == "--cd"
        && w[5] == "--management" && w[6] == "127.0.0.1" && w[8] == dir + "/mgmt.pw"
        && w[9] == "--management-hold" && w[10] == "--log" && w[11] == dir + "/openvpn.log"
        && w[12] == "--daemon";
    if (!fixed)
        return refuse<StartRequest>(why, "the options are not those of the app's OpenVPN start");
    return request;
}

} // namespace AdminScript
