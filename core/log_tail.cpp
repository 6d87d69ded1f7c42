/*
 * Cuts freshly read log bytes at their last "\n", decodes only the complete part, and matches
 * single lines against known failure texts.
 */
#include "log_tail.h"

#include <QRegularExpression>

namespace LogTail {

Chunk take(QByteArrayView bytes)
{
    Chunk chunk;
    // Positions are counted in the file's own bytes, so malformed text cannot shift them.
    const qsizetype lastNewline = bytes.lastIndexOf('\n');
    if (lastNewline < 0)
        return chunk;
    chunk.consumed = lastNewline + 1;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    // E.g. "a\r\nb\nc" consumes 5 bytes and yields "a" and "b"; "c" waits for its "\n".
    const QStringList lines = QString::fromUtf8(bytes.first(lastNewline)).split(lineEnd);
    chunk.lines.reserve(lines.size());
    for (const QString &line : lines)
        chunk.lines << line.trimmed();
    return chunk;
}

std::optional<QString> failure(const QString &line)
{
    // An authentication failure gets a fixed message; the other matches return the whole line.
    if (line.contains(QLatin1String("AUTH_FAILED")))
        return QStringLiteral("Authentication failed.");
    static const QLatin1String failures[] = {
        QLatin1String("Options error"), QLatin1String("Exiting due to fatal error"),
        QLatin1String("Cannot open TUN"), QLatin1String("Cannot allocate TUN")};
    for (const QLatin1String failure : failures) {
        if (line.contains(failure))
            return line;
    }
    return std::nullopt;
}

} // namespace LogTail
