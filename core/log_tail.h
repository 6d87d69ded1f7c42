#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// How OpenVPN's log is read while OpenVPN still writes it: whole lines only, counted in the
// file's own bytes, and the lines among them that mean failure.
namespace LogTail {

struct Chunk
{
    qint64 consumed = 0; // bytes up to and including the last "\n"; 0 when there is none
    QStringList lines;   // the lines before that "\n", trimmed; empty ones too
};

// The complete lines of bytes newly added to the log. An unfinished last line is left for
// a later read, together with the rest that completes it.
Chunk take(QByteArrayView bytes);

// The error text a log line records, or none.
std::optional<QString> failure(const QString &line);

} // namespace LogTail
