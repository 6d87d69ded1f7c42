/*
 * Tests AdminScript::shellCommandOf, which reads the text of an administrator shell script and
 * returns the shell command inside it, or nothing along with a reason. The accepts rows escape a
 * command the way the app does and check that parsing gives back exactly the same bytes. The
 * refuses rows feed in malformed sources and check that the returned reason contains an expected
 * phrase, both with and without asking for a reason.
 */
#include "linux/admin_runner/admin_script.h"

#include <QtTest>

namespace {

// The script as the app builds it: backslashes doubled first, then quotes escaped.
QByteArray scriptFor(QByteArray command)
{
    // Backslashes are doubled first so that the backslash added before each quote stays single; in
    // the other order, a quote would become two backslashes followed by a bare quote.
    command.replace("\\", "\\\\").replace("\"", "\\\"");
    return "do shell script \"" + command + "\" with administrator privileges";
}

// Passes the bytes to the parser as a string_view; `why` is optional, so both call forms can be
// tested.
std::optional<std::string> commandOf(const QByteArray &source, std::string *why = nullptr)
{
    return AdminScript::shellCommandOf(std::string_view(source.constData(), source.size()), why);
}

} // namespace

class TestAdminScript : public QObject
{
    Q_OBJECT

private slots:
    void accepts_data();
    void accepts();
    void refuses_data();
    void refuses();
};

void TestAdminScript::accepts_data()
{
    QTest::addColumn<QByteArray>("command");

    QTest::newRow("plain") << QByteArray("launchctl load /Library/LaunchDaemons/x.plist");
    QTest::newRow("double quotes") << QByteArray(R"(echo "a b" > "/tmp/f")");
    QTest::newRow("backslashes") << QByteArray(R"(printf 'a\nb\\c')");
    // Both replacements apply here: each backslash is doubled and each quote gains its own
    // backslash, and parsing must undo both.
    QTest::newRow("backslash before quote") << QByteArray(R"(echo \"x\")");
    QTest::newRow("only a backslash") << QByteArray("\\");
    QTest::newRow("only a quote") << QByteArray("\"");
    QTest::newRow("single quotes") << QByteArray("cat '/Users/a b/pass'");
    QTest::newRow("quoted single quote") << QByteArray(R"(echo 'it'\''s' > 'a'\''b')");
    QTest::newRow("line ends") << QByteArray("cd /tmp\necho one\r\necho two\n");
    // The closing phrase also appears inside the command, so the command has to end at the first
    // unescaped quote, not where the phrase first appears.
    QTest::newRow("phrase inside") << QByteArray(R"(echo "x" with administrator privileges)");
    QTest::newRow("utf-8") << QByteArray("touch '/tmp/Zürich ✓'");
}

void TestAdminScript::accepts()
{
    QFETCH(QByteArray, command);
    std::string why;
    const std::optional<std::string> parsed = commandOf(scriptFor(command), &why);
    // Passing `why` lets a failing row print the parser's own reason.
    QVERIFY2(parsed.has_value(), why.c_str());
    QCOMPARE(QByteArray::fromStdString(*parsed), command);
}

void TestAdminScript::refuses_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("reason");

    // `tail` begins with the closing quote, so adding it to an open command closes that command.
    const QByteArray tail = "\" with administrator privileges";
    QTest::newRow("empty source") << QByteArray() << "does not start";
    QTest::newRow("empty command") << QByteArray("do shell script \"" + tail) << "empty";
    // The prefix must begin at the very first byte; a single space before it is refused.
    QTest::newRow("leading space") << " " + scriptFor("true") << "does not start";
    QTest::newRow("other wording")
        << QByteArray("do shell script \"true\" with admin privileges") << "does not end";
    QTest::newRow("capitalised") << QByteArray("Do shell script \"true" + tail) << "does not start";
    QTest::newRow("two spaces before with")
        << QByteArray("do shell script \"true\"  with administrator privileges") << "does not end";
    QTest::newRow("no privileges clause")
        << QByteArray("do shell script \"true\"") << "does not end";
    QTest::newRow("trailing text") << scriptFor("true") + " and more"
                                   << "does not end";
    QTest::newRow("trailing line end") << scriptFor("true") + "\n"
                                       << "does not end";
    QTest::newRow("unescaped quote")
        << QByteArray("do shell script \"echo \"x" + tail) << "unescaped double quote";
    QTest::newRow("lone backslash")
        << QByteArray("do shell script \"a\\b" + tail) << "not followed by";
    // A backslash may be followed only by a backslash or a quote, which are the only two escapes
    // scriptFor produces; a backslash before `n` is refused.
    QTest::newRow("backslash before n")
        << QByteArray("do shell script \"printf a\\n" + tail) << "not followed by";
    // The source stops right after a backslash, so its reason differs from the one for a lone
    // backslash inside the command.
    QTest::newRow("backslash at end")
        << QByteArray("do shell script \"true\\") << "ends in a backslash";
    QTest::newRow("no closing quote") << QByteArray("do shell script \"true") << "missing";
    // The escaped quote cannot close the command.
    QTest::newRow("closing quote escaped")
        << QByteArray("do shell script \"true\\" + tail) << "missing";
}

void TestAdminScript::refuses()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, reason);
    std::string why;
    QCOMPARE(commandOf(source, &why), std::nullopt);
    // The reason is matched as a substring, so its full wording may carry more detail.
    QVERIFY2(QString::fromStdString(why).contains(reason), why.c_str());
    // Refusing without asking for the reason is the same answer.
    QCOMPARE(commandOf(source), std::nullopt);
}

QTEST_GUILESS_MAIN(TestAdminScript)
#include "test_admin_script.moc"
