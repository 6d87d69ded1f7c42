// The profile guard. Whatever it lets through is read here a second time, the way OpenVPN
// 2.6 reads a configuration file (options.c: read_config_file, parse_line, check_inline_file,
// read_config_string), by code that shares nothing with the guard; none of the directives
// OpenVPN would take from it may run a program, load code, write a file or steer OpenVPN.
#include "core/profile_guard.h"
#include "fuzz_support.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int maxParms = 16;          // MAX_PARMS
constexpr int optionLineSize = 256;   // OPTION_LINE_SIZE
constexpr std::size_t parmSize = 256; // OPTION_PARM_SIZE

struct Directive
{
    std::string name;
    std::vector<std::string> args;
    bool isInline = false;
};

// A C string ends at its first NUL.
std::string cString(const std::string &bytes)
{
    return std::string(bytes.c_str());
}

bool isCSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where lines come from: the file through fgets, or a block's text through buf_parse.
class Source
{
public:
    Source(std::string text, bool file) : m_text(std::move(text)), m_file(file) { }

    // One line into a buffer of `size` bytes, as in_src_get gives it: a block's lines get
    // back a "\n" when there is room.
    bool get(std::string &line, int size)
    {
        if (m_file)
            return fgets(line, size);
        const bool status = bufParse(line, size);
        if (int(line.size()) + 1 < size)
            line += '\n';
        return status;
    }

    // buf_parse with "\n": a line ends at "\n", a NUL or the end; a longer line loses the
    // bytes where the buffer ends.
    bool bufParse(std::string &line, int size)
    {
        std::vector<char> out(std::size_t(size) + 1, '\0');
        bool eol = false;
        int n = 0;
        int c;
        do {
            c = m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos++]) : -1;
            if (c < 0)
                eol = true;
            if (c <= 0 || c == '\n')
                c = 0;
            if (n >= size)
                break;
            out[std::size_t(n++)] = char(c);
        } while (c);
        out[std::size_t(size - 1)] = '\0';
        line = std::string(out.data());
        return !(eol && line.empty());
    }

private:
    bool fgets(std::string &line, int size)
    {
        if (m_pos >= m_text.size())
            return false;
        std::string read;
        while (m_pos < m_text.size() && int(read.size()) < size - 1) {
            const char c = m_text[m_pos++];
            read += c;
            if (c == '\n')
                break;
        }
        line = cString(read);
        return true;
    }

    std::string m_text;
    bool m_file;
    std::size_t m_pos = 0;
};

// parse_line: the words of one line, or none when OpenVPN rejects the line.
std::optional<std::vector<std::string>> parseLine(const std::string &line)
{
    enum { Initial, Quoted, Unquoted, Done, SingleQuoted } state = Initial;
    const auto space = [](char c) { return c == '\0' || isCSpace(static_cast<unsigned char>(c)); };
    std::vector<std::string> words;
    std::string parm;
    bool backslash = false;
    const char *c = line.c_str();
    do {
        const char in = *c;
        char out = 0;
        if (!backslash && in == '\\' && state != SingleQuoted) {
            backslash = true;
        } else {
            if (state == Initial) {
                if (!space(in)) {
                    if (in == ';' || in == '#')
                        break;
                    if (!backslash && in == '"')
                        state = Quoted;
                    else if (!backslash && in == '\'')
                        state = SingleQuoted;
                    else {
                        out = in;
                        state = Unquoted;
                    }
                }
            } else if (state == Unquoted) {
                if (!backslash && space(in))
                    state = Done;
                else
                    out = in;
            } else if (state == Quoted) {
                if (!backslash && in == '"')
                    state = Done;
                else
                    out = in;
            } else if (state == SingleQuoted) {
                if (in == '\'')
                    state = Done;
                else
                    out = in;
            }
            if (state == Done) {
                words.push_back(parm);
                parm.clear();
                state = Initial;
            }
            if (backslash && out && !(out == '\\' || out == '"' || space(out)))
                return std::nullopt;
            backslash = false;
        }
        if (out) {
            if (parm.size() >= parmSize)
                return std::nullopt;
            parm += out;
        }
        if (int(words.size()) >= maxParms)
            break;
    } while (*c++ != '\0');
    if (state != Initial)
        return std::nullopt;
    return words;
}

void bypassDoubleDash(std::string &word)
{
    if (word.size() >= 3 && word.starts_with("--"))
        word.erase(0, 2);
}

// check_inline_file and read_inline_file: a lone "<tag>" takes the lines up to "</tag>".
// False when the closing tag never comes: OpenVPN stops there.
bool takeInline(Source &source, std::vector<std::string> &words, bool &isInline)
{
    isInline = false;
    if (words.size() != 1)
        return true;
    const std::string &arg = words[0];
    if (arg.empty() || arg.front() != '<' || arg.back() != '>')
        return true;
    const std::string tag = arg.substr(1, arg.size() - 2);
    const std::string closeTag = "</" + tag + ">";
    std::string content;
    std::string line;
    int lines = 0;
    while (source.get(line, optionLineSize)) {
        ++lines;
        std::size_t start = 0;
        while (start < line.size() && isCSpace(static_cast<unsigned char>(line[start])))
            ++start;
        if (std::string_view(line).substr(start).starts_with(closeTag)) {
            words = {tag, content};
            isInline = lines > 0;
            return true;
        }
        content += line;
    }
    return false;
}

// read_config_file (the file: lines by fgets, a byte-order mark dropped at its start) and
// read_config_string (a <connection> block's text: lines by buf_parse).
void readLines(Source &source, bool topLevel, std::vector<Directive> &out);

// add_option, as far as it decides which directive a line is.
void addOption(std::vector<std::string> words, bool isInline, bool topLevel,
               std::vector<Directive> &out)
{
    if (words[0] == "setenv" && words.size() >= 2 && words[1] == "opt") {
        if (words.size() == 2)
            words.push_back("setenv opt");
        words.erase(words.begin(), words.begin() + 2);
    }
    Directive directive{words[0], {words.begin() + 1, words.end()}, isInline};
    out.push_back(directive);
    // Only the file itself may hold connection blocks.
    if (topLevel && directive.name == "connection" && isInline && directive.args.size() == 1) {
        Source block(directive.args[0], false);
        readLines(block, false, out);
    }
}

void readLines(Source &source, bool topLevel, std::vector<Directive> &out)
{
    std::string line;
    bool first = true;
    while (topLevel ? source.get(line, optionLineSize + 1)
                    : source.bufParse(line, optionLineSize)) {
        if (topLevel && first && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        first = false;
        auto words = parseLine(line);
        if (!words || words->empty())
            continue;
        bypassDoubleDash((*words)[0]);
        bool isInline = false;
        if (!takeInline(source, *words, isInline))
            return;
        addOption(*words, isInline, topLevel, out);
    }
}

// What must never reach a root OpenVPN from a downloaded profile.
std::optional<std::string> danger(const Directive &d)
{
    static const std::set<std::string> names{
        // programs
        "up",
        "down",
        "route-up",
        "route-pre-down",
        "ipchange",
        "tls-verify",
        "auth-user-pass-verify",
        "client-connect",
        "client-disconnect",
        "client-crresponse",
        "learn-address",
        "iproute",
        "tls-crypt-v2-verify",
        // code
        "plugin",
        "engine",
        "providers",
        "pkcs11-providers",
        // files, folders and OpenVPN's own process
        "config",
        "cd",
        "chroot",
        "setcon",
        "daemon",
        "syslog",
        "log",
        "log-append",
        "status",
        "writepid",
        "genkey",
        "replay-persist",
        "tls-export-cert",
        "tmp-dir",
        "memstats",
        "ifconfig-pool-persist",
        "client-config-dir",
        "dev-node",
        "mktun",
        "rmtun",
    };
    if (names.contains(d.name) || d.name.starts_with("management"))
        return d.name;
    const std::string first = d.args.empty() ? std::string() : d.args[0];
    if (d.name == "script-security" && first != "0" && first != "1")
        return "script-security " + first;
    // A file whose content would be sent to the server or a proxy.
    if ((d.name == "auth-user-pass" || d.name == "askpass" || d.name == "http-proxy-user-pass")
        && !d.isInline && !d.args.empty())
        return d.name + " from a file";
    if ((d.name == "http-proxy" || d.name == "socks-proxy") && d.args.size() >= 3
        && d.args[2] != "auto" && d.args[2] != "auto-nct" && d.args[2] != "stdin")
        return d.name + " credentials from a file";
    if (d.name == "setenv" && (first.starts_with("LD_") || first.starts_with("DYLD_")))
        return "setenv " + first;
    if (d.name == "dev") {
        std::string_view device(first);
        for (const std::string_view prefix : {"utun", "tun", "tap"}) {
            if (device.starts_with(prefix)) {
                device.remove_prefix(prefix.size());
                break;
            }
        }
        const bool digits = device.find_first_not_of("0123456789") == std::string_view::npos;
        if (first != "null" && (device.size() == first.size() || !digits))
            return "dev " + first;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray profile(reinterpret_cast<const char *>(data), qsizetype(size));
    if (ProfileGuard::refusal(profile))
        return 0;
    Source file(profile.toStdString(), true);
    std::vector<Directive> directives;
    readLines(file, true, directives);
    for (const Directive &directive : directives) {
        if (const auto found = danger(directive)) {
            std::fprintf(stderr, "accepted, but OpenVPN would read: %s\n", found->c_str());
            Fuzz::fail("the guard let a refused directive through");
        }
    }
    return 0;
}
