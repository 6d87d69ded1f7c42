/*
 * Keeps the unfinished line between feeds and hands out each line once its end is seen; a "\r"
 * that is a chunk's last byte is held in m_endsAtCr until the next bytes show whether a "\n"
 * follows it.
 */
#include "line_splitter.h"

#include <utility>

LineSplitter::LineSplitter(qsizetype maxLine) : m_maxLine(maxLine)
{
}

QList<QByteArray> LineSplitter::feed(QByteArrayView bytes)
{
    QList<QByteArray> lines;
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    // E.g. feed("a\r") gives nothing, then feed("\nb") gives "a" and holds "b".
    if (m_endsAtCr && size > 0) {
        m_endsAtCr = false;
        endLine(lines);
        if (data[0] == '\n')
            pos = 1;
    }
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        append(bytes.sliced(pos, end - pos));
        if (end == size)
            break;
        // A "\r" at the very end may still meet its "\n" in the next bytes.
        if (data[end] == '\r' && end + 1 == size) {
            m_endsAtCr = true;
            break;
        }
        endLine(lines);
        // data[end + 1] exists here, since a "\r" as the last byte has already left the loop
        // above.
        pos = end + (data[end] == '\r' && data[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::optional<QByteArray> LineSplitter::finish()
{
    std::optional<QByteArray> last;
    // A pending "\r" with nothing before it still ends an empty line, so finish gives ""; a
    // dropped long line gives none.
    if (!m_tooLong && (m_endsAtCr || !m_line.isEmpty()))
        last = std::exchange(m_line, {});
    m_line.clear();
    m_endsAtCr = false;
    m_tooLong = false;
    return last;
}

void LineSplitter::append(QByteArrayView part)
{
    if (m_tooLong || part.isEmpty())
        return;
    if (m_line.size() + part.size() > m_maxLine) {
        m_tooLong = true;
        m_line.clear(); // gives the memory back
        return;
    }
    m_line.append(part);
}

void LineSplitter::endLine(QList<QByteArray> &lines)
{
    if (!m_tooLong)
        lines.append(std::exchange(m_line, {}));
    m_line.clear();
    m_tooLong = false;
}
