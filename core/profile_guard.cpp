#include "profile_guard.h"

#include <QSet>
#include <QStringList>

namespace {

const QString refusedPrefix =
    QStringLiteral("The VPN profile contains a directive that is not allowed: ");

// OpenVPN reads its configuration in chunks of at most this many bytes, so a longer line
// would become two lines to it: one of them could hide a directive from us.
constexpr qsizetype maxLineBytes = 250;

// Directives refused whatever their arguments.
const QSet<QString> &alwaysRefused()
{
    static const QSet<QString> names{
        // run a program
        QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("down-pre"),
        QStringLiteral("route-up"), QStringLiteral("route-pre-down"),
        QStringLiteral("ipchange"), QStringLiteral("tls-verify"),
        QStringLiteral("auth-user-pass-verify"), QStringLiteral("client-connect"),
        QStringLiteral("client-disconnect"), QStringLiteral("learn-address"),
        QStringLiteral("iproute"), QStringLiteral("tls-crypt-v2-verify"),
        QStringLiteral("dns-updown"),
        // load code
        QStringLiteral("plugin"), QStringLiteral("engine"), QStringLiteral("providers"),
        QStringLiteral("pkcs11-providers"),
        // redirect OpenVPN's own files and process
        QStringLiteral("log"), QStringLiteral("log-append"), QStringLiteral("syslog"),
        QStringLiteral("config"), QStringLiteral("cd"), QStringLiteral("chroot"),
        QStringLiteral("daemon"), QStringLiteral("writepid"), QStringLiteral("status"),
        QStringLiteral("tmp-dir"), QStringLiteral("replay-persist"),
        QStringLiteral("tls-export-cert"),
    };
    return names;
}

// The words of one line as OpenVPN splits them: white space separates, "..." and '...'
// group, a backslash escapes outside single quotes, # or ; at a word's start ends the line.
QStringList wordsOf(const QString &line)
{
    enum class State { Between, Plain, Double, Single } state = State::Between;
    QStringList words;
    QString word;
    bool escaped = false;
    auto finish = [&] {
        words << word;
        word.clear();
        state = State::Between;
    };
    for (const QChar c : line) {
        if (!escaped && c == QLatin1Char('\\') && state != State::Single) {
            escaped = true;
            continue;
        }
        switch (state) {
        case State::Between:
            if (c.isSpace())
                break;
            if (!escaped && (c == QLatin1Char('#') || c == QLatin1Char(';')))
                return words;
            if (!escaped && c == QLatin1Char('"'))
                state = State::Double;
            else if (!escaped && c == QLatin1Char('\''))
                state = State::Single;
            else {
                word += c;
                state = State::Plain;
            }
            break;
        case State::Plain:
            if (!escaped && c.isSpace())
                finish();
            else
                word += c;
            break;
        case State::Double:
            if (!escaped && c == QLatin1Char('"'))
                finish();
            else
                word += c;
            break;
        case State::Single:
            if (c == QLatin1Char('\''))
                finish();
            else
                word += c;
            break;
        }
        escaped = false;
    }
    if (state != State::Between)
        words << word;
    return words;
}

// The refused directive's name, or none. `inlined` means the argument is an inline block.
std::optional<QString> refusedDirective(const QString &name, const QStringList &args,
                                        bool inlined)
{
    if (alwaysRefused().contains(name) || name.startsWith(QLatin1String("management")))
        return name;
    if (name == QLatin1String("script-security")) {
        const QString level = args.value(0);
        return inlined || (level != QLatin1String("0") && level != QLatin1String("1"))
            ? std::optional(name) : std::nullopt;
    }
    if (inlined)
        return std::nullopt; // inline credentials are not a file
    // These would send the content of a file (readable by root) to the server or a proxy.
    if ((name == QLatin1String("auth-user-pass") || name == QLatin1String("askpass"))
        && !args.isEmpty())
        return name;
    static const QSet<QString> promptModes{QStringLiteral("auto"), QStringLiteral("auto-nct"),
                                           QStringLiteral("stdin")};
    if ((name == QLatin1String("http-proxy") || name == QLatin1String("socks-proxy"))
        && args.size() >= 3 && !promptModes.contains(args[2]))
        return name;
    return std::nullopt;
}

std::optional<QString> check(const QStringList &lines);

// Checks lines [from, to) of a block that is read as configuration.
std::optional<QString> checkBlock(const QStringList &lines, qsizetype &index)
{
    for (; index < lines.size(); ++index) {
        const QString &line = lines[index];
        if (line.contains(QChar(0)) || line.toUtf8().size() > maxLineBytes)
            return refusedPrefix + QStringLiteral("line %1 (OpenVPN would read it differently)")
                                       .arg(index + 1);
        QStringList words = wordsOf(line);
        if (words.isEmpty())
            continue;
        QString name = words.takeFirst();
        if (name.startsWith(QLatin1String("--")))
            name = name.mid(2);

        const bool opensBlock = words.isEmpty() && name.size() > 2
            && name.startsWith(QLatin1Char('<')) && name.endsWith(QLatin1Char('>'));
        if (!opensBlock) {
            if (const auto refused = refusedDirective(name.toLower(), words, false))
                return refusedPrefix + *refused;
            continue;
        }

        const QString tag = name.mid(1, name.size() - 2);
        const QString closeTag = QStringLiteral("</") + tag + QLatin1Char('>');
        if (const auto refused = refusedDirective(tag.toLower(), {}, true))
            return refusedPrefix + *refused;
        // The block ends at the first line that starts with the closing tag.
        qsizetype end = index + 1;
        while (end < lines.size() && !lines[end].trimmed().startsWith(closeTag)) {
            if (lines[end].contains(QChar(0)) || lines[end].toUtf8().size() > maxLineBytes)
                return refusedPrefix + QStringLiteral("line %1 (OpenVPN would read it differently)")
                                           .arg(end + 1);
            ++end;
        }
        if (end == lines.size())
            return refusedPrefix + name + QStringLiteral(" (not closed)");
        if (tag == QLatin1String("connection")) {
            if (const auto refused = check(lines.mid(index + 1, end - index - 1)))
                return refused;
        }
        index = end;
    }
    return std::nullopt;
}

std::optional<QString> check(const QStringList &lines)
{
    qsizetype index = 0;
    return checkBlock(lines, index);
}

} // namespace

namespace ProfileGuard {

std::optional<QString> refusal(const QString &configuration)
{
    // OpenVPN splits lines at "\n" only; a "\r" is white space to it.
    return check(configuration.split(QLatin1Char('\n')));
}

} // namespace ProfileGuard
