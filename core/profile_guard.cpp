#include "profile_guard.h"

#include <QByteArrayList>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace {

const QString refusedPrefix =
    QStringLiteral("The VPN profile contains a directive that is not allowed: ");

// OpenVPN reads its configuration in chunks of 256 bytes (255 inside inline blocks, closing
// lines included), so a longer line would become two lines to it: one of them could hide a
// directive from us.
constexpr qsizetype maxLineBytes = 250;
// OpenVPN takes at most this many words of a line and drops the rest.
constexpr qsizetype maxWords = 16;

const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// What a client profile may set. Anything else is refused: it runs a program (up, down,
// route-up, ipchange, tls-verify, iproute, ...), loads code (plugin, engine, providers,
// pkcs11-*), names a file or folder to write (log*, status, writepid, genkey, replay-persist,
// tls-export-cert, memstats, tmp-dir, ...), steers OpenVPN's own process (config, cd, chroot,
// daemon, syslog, management*, dev-node, mktun, show-*, ...), only feeds scripts, belongs to a
// server, is only ever pushed by one, or is unknown to us. Names are case-sensitive to OpenVPN.
const QSet<QByteArray> &allowedDirectives()
{
    static const QSet<QByteArray> names{
        // Role and tunnel device (the device's name is checked in refusedDirective).
        "client",
        "tls-client",
        "pull",
        "dev",
        "dev-type",
        "topology",
        "disable-dco",
        "persist-tun",
        "persist-key",
        "persist-local-ip",
        "persist-remote-ip",
        "up-delay",
        "tun-ipv6",
        "lladdr",
        "txqueuelen",
        // Where and how to reach the server.
        "remote",
        "remote-random",
        "remote-random-hostname",
        "connection",
        "proto",
        "proto-force",
        "port",
        "rport",
        "lport",
        "local",
        "bind",
        "nobind",
        "float",
        "bind-dev",
        "mark",
        "resolv-retry",
        "preresolve",
        "ip-remote-hint",
        "connect-retry",
        "connect-retry-max",
        "connect-timeout",
        "server-poll-timeout",
        "explicit-exit-notify",
        "http-proxy",
        "http-proxy-option",
        "http-proxy-override",
        "http-proxy-user-pass",
        "http-proxy-retry",
        "http-proxy-timeout",
        "socks-proxy",
        "socks-proxy-retry",
        // Socket, packet size, compression and pacing.
        "socket-flags",
        "sndbuf",
        "rcvbuf",
        "tcp-nodelay",
        "tcp-queue-limit",
        "fast-io",
        "passtos",
        "mtu-disc",
        "mtu-test",
        "mssfix",
        "fragment",
        "link-mtu",
        "udp-mtu",
        "tun-mtu",
        "tun-mtu-extra",
        "tun-mtu-max",
        "max-packet-size",
        "shaper",
        "bcast-buffers",
        "allow-compression",
        "comp-lzo",
        "comp-noadapt",
        "compress",
        // Liveness, time limits and restarts.
        "ping",
        "ping-exit",
        "ping-restart",
        "ping-timer-rem",
        "keepalive",
        "inactive",
        "session-timeout",
        "remap-usr1",
        "single-session",
        "tls-exit",
        // Addresses, routes and DNS: set by OpenVPN itself or the system's own tools.
        "ifconfig",
        "ifconfig-ipv6",
        "ifconfig-noexec",
        "ifconfig-nowarn",
        "route",
        "route-ipv6",
        "route-gateway",
        "route-ipv6-gateway",
        "route-metric",
        "route-delay",
        "route-noexec",
        "route-nopull",
        "max-routes",
        "allow-pull-fqdn",
        "allow-recursive-routing",
        "redirect-gateway",
        "redirect-private",
        "block-ipv6",
        "client-nat",
        "dhcp-option",
        "dns",
        "pull-filter",
        // Windows-only settings that a profile made for several systems may carry.
        "block-outside-dns",
        "register-dns",
        "ip-win32",
        "route-method",
        "tap-sleep",
        "dhcp-renew",
        "dhcp-release",
        "dhcp-pre-release",
        "windows-driver",
        "pause-exit",
        // Keys, certificates and credentials: only read, inline or from a file.
        "ca",
        "capath",
        "cert",
        "key",
        "extra-certs",
        "pkcs12",
        "crl-verify",
        "secret",
        "key-direction",
        "tls-auth",
        "tls-crypt",
        "tls-crypt-v2",
        "askpass",
        "auth-user-pass",
        "auth-nocache",
        "auth-retry",
        "static-challenge",
        "push-peer-info",
        // Ciphers and the checks of the server's identity.
        "cipher",
        "ncp-ciphers",
        "data-ciphers",
        "data-ciphers-fallback",
        "auth",
        "prng",
        "replay-window",
        "no-replay",
        "mute-replay-warnings",
        "use-prediction-resistance",
        "tls-cipher",
        "tls-ciphersuites",
        "tls-groups",
        "ecdh-curve",
        "tls-cert-profile",
        "tls-version-min",
        "tls-version-max",
        "tls-timeout",
        "hand-window",
        "tran-window",
        "reneg-bytes",
        "reneg-pkts",
        "reneg-sec",
        "remote-cert-tls",
        "remote-cert-eku",
        "remote-cert-ku",
        "ns-cert-type",
        "verify-x509-name",
        "verify-hash",
        "peer-fingerprint",
        "force-tls-key-material-export",
        "opt-verify",
        "compat-mode",
        "disable-occ",
        // Log detail and process settings that touch no file.
        "verb",
        "mute",
        "echo",
        "suppress-timestamps",
        "nice",
        "mlock",
        "user",
        "group",
        "ignore-unknown-option",
        // Environment for programs; the arguments are checked in refusedDirective.
        "setenv",
        "setenv-safe",
        "script-security",
    };
    return names;
}

// Directives OpenVPN takes as an inline block <name>...</name>; any other block is refused.
const QSet<QByteArray> &inlineDirectives()
{
    static const QSet<QByteArray> names{
        "ca",
        "cert",
        "key",
        "extra-certs",
        "pkcs12",
        "crl-verify",
        "secret",
        "tls-auth",
        "tls-crypt",
        "tls-crypt-v2",
        "peer-fingerprint",
        "auth-user-pass",
        "http-proxy-user-pass",
        "connection",
    };
    return names;
}

// C's isspace in the C locale, which OpenVPN keeps: Unicode spaces are no spaces to it.
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One line within OpenVPN's limits: no NUL and short enough to be one chunk to it.
bool fitsOneChunk(const QByteArray &line)
{
    return line.size() <= maxLineBytes && !line.contains('\0');
}

// The words of one line exactly as OpenVPN 2.6 splits them (its parse_line), or none when
// OpenVPN would reject the line. White space separates, "..." and '...' group, a backslash
// escapes only a backslash, a double quote or a space outside '...', and # or ; at the start
// of a word ends the line even after a backslash.
std::optional<QByteArrayList> wordsOf(const QByteArray &line)
{
    enum class State { Between, Plain, Double, Single } state = State::Between;
    QByteArrayList words;
    QByteArray word;
    bool backslash = false;
    // The end of the text counts as one more white space character, as in C.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const char in = i < line.size() ? line[i] : '\0';
        const bool space = in == '\0' || isSpace(in);
        char out = 0;
        if (!backslash && in == '\\' && state != State::Single) {
            backslash = true;
        } else {
            bool done = false;
            switch (state) {
            case State::Between:
                if (space)
                    break;
                if (in == '#' || in == ';')
                    return words;
                if (!backslash && in == '"')
                    state = State::Double;
                else if (!backslash && in == '\'')
                    state = State::Single;
                else {
                    out = in;
                    state = State::Plain;
                }
                break;
            case State::Plain:
                if (!backslash && space)
                    done = true;
                else
                    out = in;
                break;
            case State::Double:
                if (!backslash && in == '"')
                    done = true;
                else
                    out = in;
                break;
            case State::Single:
                if (in == '\'')
                    done = true;
                else
                    out = in;
                break;
            }
            if (done) {
                words << word;
                word.clear();
                state = State::Between;
            }
            if (backslash && out && out != '\\' && out != '"' && !isSpace(out))
                return std::nullopt;
            backslash = false;
        }
        if (out)
            word += out;
        if (words.size() == maxWords)
            return words;
    }
    if (state != State::Between)
        return std::nullopt; // an unclosed quote, or a backslash at the very end
    return words;
}

// Whether `setenv` may set this variable. The variable reaches every program OpenVPN starts
// as root (its route and address tools too): the dynamic loader's own would load code into
// them. OpenVPN drops every byte of the name that is not a letter, digit or underscore before
// it sets it, so the name is judged as it will be set; and it stops on a name shorter than
// two bytes.
bool harmlessVariable(const QByteArray &name)
{
    if (name.size() < 2)
        return false;
    QByteArray set;
    for (const char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            set += c;
    }
    return !set.startsWith("LD_") && !set.startsWith("DYLD_");
}

// The directive a line sets, when it may not; `words` as OpenVPN reads them, any leading
// "--" taken off.
std::optional<QByteArray> refusedDirective(QByteArrayList words)
{
    // OpenVPN reads "setenv opt NAME ..." as the directive NAME, once ("opt" only makes an
    // unknown NAME a warning); a bare "setenv opt" names nothing.
    if (words.size() >= 2 && words[0] == "setenv" && words[1] == "opt") {
        if (words.size() == 2)
            return QByteArrayLiteral("setenv opt");
        words.remove(0, 2);
    }
    const QByteArray name = words.takeFirst();
    const QByteArrayList &args = words;
    if (!allowedDirectives().contains(name))
        return name;
    // From 2 on, programs the profile names may run.
    if (name == "script-security")
        return args.value(0) == "0" || args.value(0) == "1" ? std::nullopt : std::optional(name);
    // These would send the content of a file (readable by root) to the server or a proxy.
    if (name == "auth-user-pass" || name == "askpass" || name == "http-proxy-user-pass")
        return args.isEmpty() ? std::nullopt : std::optional(name);
    static const QSet<QByteArray> promptModes{"auto", "auto-nct", "stdin"};
    if ((name == "http-proxy" || name == "socks-proxy") && args.size() >= 3
        && !promptModes.contains(args[2]))
        return name;
    // On macOS and the BSDs OpenVPN opens /dev/<name> and writes packets into it: a name
    // other than a tunnel device's could be a disk or, through "..", any file.
    static const QRegularExpression tunnelDevice(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:tun|tap|utun)[0-9]*|null")));
    if (name == "dev" && !tunnelDevice.match(QString::fromLatin1(args.value(0))).hasMatch())
        return name;
    if (name == "setenv" && !harmlessVariable(args.value(0)))
        return name;
    return std::nullopt;
}

// A name as OpenVPN reads it, a leading byte-order mark included (fromUtf8 would drop it).
QString nameText(const QByteArray &name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(name);
}

QString readDifferently(qsizetype index)
{
    return refusedPrefix
        + QStringLiteral("line %1 (OpenVPN would read it differently)").arg(index + 1);
}

// Checks lines [from, to) that OpenVPN reads as configuration: the whole file (`topLevel`) or
// the content of a <connection> block.
std::optional<QString> checkLines(const QByteArrayList &lines, qsizetype from, qsizetype to,
                                  bool topLevel)
{
    for (qsizetype index = from; index < to; ++index) {
        if (!fitsOneChunk(lines[index]))
            return readDifferently(index);
        QByteArray text = lines[index];
        // OpenVPN drops one byte-order mark at the very start of the file, and no other.
        if (topLevel && index == 0 && text.startsWith(byteOrderMark))
            text.remove(0, byteOrderMark.size());
        // A line of the file keeps its line end; one of a <connection> block does not.
        if (topLevel && index + 1 < lines.size())
            text += '\n';
        const auto parsed = wordsOf(text);
        if (!parsed)
            return readDifferently(index);
        QByteArrayList words = *parsed;
        if (words.isEmpty())
            continue;
        if (words[0].size() >= 3 && words[0].startsWith("--"))
            words[0].remove(0, 2);
        const QByteArray first = words[0];
        if (first.isEmpty())
            return readDifferently(index);

        const bool opensBlock =
            words.size() == 1 && first.size() > 2 && first.startsWith('<') && first.endsWith('>');
        if (!opensBlock) {
            if (const auto refused = refusedDirective(words))
                return refusedPrefix + nameText(*refused);
            continue;
        }

        const QByteArray tag = first.mid(1, first.size() - 2);
        if (!inlineDirectives().contains(tag))
            return refusedPrefix + nameText(tag);
        // The block ends at the first line that starts with the closing tag after white
        // space; OpenVPN ignores the rest of that line.
        const QByteArray closeTag = "</" + tag + '>';
        qsizetype end = index + 1;
        for (; end < to; ++end) {
            const QByteArray &line = lines[end];
            if (!fitsOneChunk(line))
                return readDifferently(end);
            qsizetype start = 0;
            while (start < line.size() && isSpace(line[start]))
                ++start;
            if (QByteArrayView(line).sliced(start).startsWith(closeTag))
                break;
        }
        if (end == to)
            return refusedPrefix + nameText(first) + QStringLiteral(" (not closed)");
        if (tag == "connection") {
            if (const auto refused = checkLines(lines, index + 1, end, false))
                return refused;
        }
        index = end;
    }
    return std::nullopt;
}

} // namespace

namespace ProfileGuard {

std::optional<QString> refusal(const QByteArray &configuration)
{
    // OpenVPN splits lines at "\n" only; a "\r" is white space to it.
    const QByteArrayList lines = configuration.split('\n');
    return checkLines(lines, 0, lines.size(), true);
}

} // namespace ProfileGuard
