/*
 * Unit tests for LineSplitter, which takes a byte stream in chunks of any size and returns whole
 * lines as they complete. feed() returns the lines a chunk finishes, finish() returns what is left
 * of an unterminated last line, and pending() counts the bytes held back. LF, CRLF and a bare CR
 * each end a line; a line longer than the limit is dropped, and the bytes held stay bounded. The
 * tests check fixed cases, 4 MiB without a line end, and 500 random streams cut at random places,
 * compared with a regular-expression split.
 */
#include "core/line_splitter.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

class TestLineSplitter : public QObject
{
    Q_OBJECT

private slots:
    void splits_data();
    void splits();
    void holdsNoMoreThanTheLimit();
    void anyChunkingGivesTheSameLines();
};

void TestLineSplitter::splits_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("maxLine");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QVariant>("last"); // what finish() gives: a QByteArray, or nothing

    // big is the default limit, so rows that use it never reach the drop rule.
    const int big = int(LineSplitter::defaultMaxLine);
    const QVariant none;
    QTest::newRow("LF") << QByteArrayList{"a\nb\n"} << big << QByteArrayList{"a", "b"} << none;
    QTest::newRow("CRLF") << QByteArrayList{"a\r\nb\r\n"} << big << QByteArrayList{"a", "b"}
                          << none;
    QTest::newRow("bare CR") << QByteArrayList{"a\rb\n"} << big << QByteArrayList{"a", "b"} << none;
    // In "\n\r\n\r" the LF and the CRLF each end an empty line. The final CR has nothing after it
    // yet, so the third empty line comes out only from finish().
    QTest::newRow("empty lines kept")
        << QByteArrayList{"\n\r\n\r"} << big << QByteArrayList{"", ""} << QVariant(QByteArray(""));
    // The first CR ends "a" because no LF follows it; the second CR and its LF then end an empty
    // line.
    QTest::newRow("CR CR LF") << QByteArrayList{"a\r\r\n"} << big << QByteArrayList{"a", ""}
                              << none;
    QTest::newRow("CR and LF in two chunks")
        << QByteArrayList{"a\r", "\nb\n"} << big << QByteArrayList{"a", "b"} << none;
    QTest::newRow("CR, then another byte")
        << QByteArrayList{"a\r", "b\n"} << big << QByteArrayList{"a", "b"} << none;
    // An empty chunk between CR and LF must not settle the CR: the LF still joins it as one CRLF,
    // so no extra empty line appears.
    QTest::newRow("empty chunk between CR and LF")
        << QByteArrayList{"a\r", "", "\n"} << big << QByteArrayList{"a"} << none;
    // A CR at the end of the input is held because the next chunk may start with LF; finish() then
    // releases "a".
    QTest::newRow("CR waits for what follows")
        << QByteArrayList{"a\r"} << big << QByteArrayList{} << QVariant(QByteArray("a"));
    QTest::newRow("line over three chunks") << QByteArrayList{">BYTECO", "UNT:5,6\r", "\n"} << big
                                            << QByteArrayList{">BYTECOUNT:5,6"} << none;
    QTest::newRow("unterminated last line")
        << QByteArrayList{"a\nENTER PASSWORD:"} << big << QByteArrayList{"a"}
        << QVariant(QByteArray("ENTER PASSWORD:"));
    // Bytes are not decoded: 0xFF and an embedded NUL pass through. The explicit lengths keep the
    // NUL inside the arrays.
    QTest::newRow("bytes kept as they are") << QByteArrayList{QByteArray("\xFF\x00z\n", 4)} << big
                                            << QByteArrayList{QByteArray("\xFF\x00z", 3)} << none;

    // The limit counts the line's content without its end: four bytes fit a limit of 4, and the
    // CRLF does not count.
    QTest::newRow("line at the limit")
        << QByteArrayList{"abcd\r\n"} << 4 << QByteArrayList{"abcd"} << none;
    QTest::newRow("line over the limit dropped")
        << QByteArrayList{"abcde\nok\n"} << 4 << QByteArrayList{"ok"} << none;
    // The drop applies even when no single chunk is over the limit, because the count runs across
    // chunks until the line end.
    QTest::newRow("over the limit across chunks")
        << QByteArrayList{"ab", "cd", "e", "f\r", "\nok\n"} << 4 << QByteArrayList{"ok"} << none;
    QTest::newRow("over the limit, ended by a bare CR")
        << QByteArrayList{"abcde\r", "ok\n"} << 4 << QByteArrayList{"ok"} << none;
    QTest::newRow("lines around a dropped one")
        << QByteArrayList{"one\nabcdefgh\ntwo\n"} << 4 << QByteArrayList{"one", "two"} << none;
    // An over-long unterminated tail is dropped by finish() as well, which then returns nothing
    // rather than a cut line.
    QTest::newRow("over-long last line dropped")
        << QByteArrayList{"ok\nabcde"} << 4 << QByteArrayList{"ok"} << none;
}

void TestLineSplitter::splits()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, maxLine);
    QFETCH(QByteArrayList, lines);
    QFETCH(QVariant, last);

    LineSplitter splitter(maxLine);
    QByteArrayList got;
    for (const QByteArray &chunk : chunks)
        got << splitter.feed(chunk);
    QCOMPARE(got, lines);
    // finish() returns a value only when something was held back; rows that expect nothing hold an
    // invalid QVariant.
    const std::optional<QByteArray> finished = splitter.finish();
    QCOMPARE(finished.has_value(), last.isValid());
    if (finished)
        QCOMPARE(*finished, last.toByteArray());
    // After finish() nothing is held, and new input starts a fresh line instead of joining the old
    // tail.
    QCOMPARE(splitter.pending(), 0);
    QCOMPARE(splitter.feed("ok\n"), QByteArrayList{"ok"}); // a fresh start
}

void TestLineSplitter::holdsNoMoreThanTheLimit()
{
    LineSplitter splitter;
    const QByteArray chunk(4096, 'x');
    for (int i = 0; i < 1024; ++i) { // 4 MiB without a line end
        QVERIFY(splitter.feed(chunk).isEmpty());
        // pending() stays at or below the default limit throughout, so input without line ends
        // takes bounded memory.
        QVERIFY(splitter.pending() <= LineSplitter::defaultMaxLine);
    }
    // The leading CRLF ends the dropped 4 MiB line without returning it, and the next line comes
    // out whole.
    QCOMPARE(splitter.feed("\r\n>INFO:ok\r\n"), QByteArrayList{">INFO:ok"});
    QCOMPARE(splitter.pending(), 0);
}

void TestLineSplitter::anyChunkingGivesTheSameLines()
{
    // Streams of line-end characters in every mix, cut at random places.
    QRandomGenerator random(20240611);
    // The alternation tries \r\n before \r, so the reference split treats a CRLF as one line end.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    for (int round = 0; round < 500; ++round) {
        QByteArray stream;
        const int length = int(random.bounded(40));
        for (int i = 0; i < length; ++i)
            stream += "ab\r\n"[random.bounded(4)];

        // What a whole-text split gives, without the empty piece after a final line end.
        QByteArrayList expected;
        for (const QString &piece : QString::fromLatin1(stream).split(lineEnd))
            expected << piece.toLatin1();
        // split gives a trailing empty piece when the stream ends with a line end, and one empty
        // piece for an empty stream. That piece is removed because the splitter returns nothing
        // there.
        if (expected.last().isEmpty())
            expected.removeLast();

        LineSplitter splitter;
        QByteArrayList got;
        for (qsizetype pos = 0; pos < stream.size();) {
            // Chunk sizes run from 0 to 4, so empty chunks and CR/LF pairs split across two feeds
            // are common.
            const qsizetype size = std::min<qsizetype>(random.bounded(5), stream.size() - pos);
            got << splitter.feed(QByteArrayView(stream).sliced(pos, size));
            pos += size;
        }
        if (const auto last = splitter.finish())
            got << *last;
        // On failure the stream is printed percent-encoded, so CR and LF can be seen.
        QVERIFY2(got == expected, qPrintable(QString::fromLatin1(stream.toPercentEncoding())));
    }
}

QTEST_GUILESS_MAIN(TestLineSplitter)
#include "test_line_splitter.moc"
