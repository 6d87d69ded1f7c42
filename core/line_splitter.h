#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// Cuts a byte stream into lines: a line ends at "\r\n", "\n" or "\r". Holds only the
// unfinished last line and looks at each byte once. A line longer than the limit is
// dropped whole (the bytes up to its line end are skipped) and the stream goes on: like a
// malformed line it is a fault of one line, and only the stream's end ends a connection.
class LineSplitter
{
public:
    // Far above any line OpenVPN's management interface sends.
    static constexpr qsizetype defaultMaxLine = 8 * 1024;

    explicit LineSplitter(qsizetype maxLine = defaultMaxLine);

    // The lines that `bytes` completes, in order, without their line ends.
    QList<QByteArray> feed(QByteArrayView bytes);
    // At the end of the stream: the unterminated last line, if there is one. Starts afresh.
    std::optional<QByteArray> finish();
    // Bytes held for the unfinished line.
    qsizetype pending() const { return m_line.size(); }

private:
    void append(QByteArrayView part);
    void endLine(QList<QByteArray> &lines);

    qsizetype m_maxLine;
    QByteArray m_line;       // the unfinished line, without any line end
    bool m_endsAtCr = false; // the line has ended at a "\r" that was the last byte so far
    bool m_tooLong = false;  // the unfinished line passed the limit: it is dropped
};
