/*
 * Tests StandInProfilesFile::load against files written into a temporary folder, then serves the
 * loaded profiles through a StandInServer over HTTP. A valid file is a JSON array of objects, and
 * an entry's "ovpn_file" is replaced by the text of that configuration file while inline "ovpn"
 * text passes through. Bad files make load return nothing and explain why. The last test hands the
 * loaded array to the "demo" account and checks which callers see it on the profiles endpoint.
 */
#include "core/http_client.h"
#include "standin/standin_accounts.h"
#include "standin/standin_profiles_file.h"
#include "standin/standin_server.h"
#include "support/await_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The demo's nodes given to the stand-in from a file, and listed to the demo account.
class TestStandInProfiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsConfigurationFiles();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void demoAccountListsThem_data();
    void demoAccountListsThem();

private:
    // Puts content into the current temporary folder under name and returns the full path; a
    // failed open or short write stops the whole run with qFatal rather than failing one row.
    QString write(const QString &name, const QByteArray &content);

    // Empty until the first init; emplace there destroys the previous folder and its files before
    // making a new one.
    std::optional<QTemporaryDir> dir;
};

QString TestStandInProfiles::write(const QString &name, const QByteArray &content)
{
    QFile file(dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestStandInProfiles::init()
{
    // init runs before every test function and every data row, so no file left by one case can
    // satisfy another.
    dir.emplace();
    QVERIFY(dir->isValid());
}

void TestStandInProfiles::readsConfigurationFiles()
{
    // Written first so that the "ovpn_file": "a.ovpn" entry below has a file beside the JSON to
    // read.
    write(QStringLiteral("a.ovpn"), "tls-client\nremote 127.0.0.1 8790\n");
    const QString path = write(QStringLiteral("profiles.json"), R"([
        {"id": 201, "name": "A", "status": "active", "ovpn_file": "a.ovpn"},
        {"id": 202, "name": "B", "ovpn": "inline\n"}
    ])");
    QString why;
    // On failure load returns nullopt and fills why, which QVERIFY2 prints.
    const std::optional<nlohmann::ordered_json> profiles = StandInProfilesFile::load(path, &why);
    QVERIFY2(profiles, qPrintable(why));
    QVERIFY(profiles->is_array());
    QCOMPARE(profiles->size(), size_t(2));
    const nlohmann::ordered_json &first = (*profiles)[0];
    // The file's bytes replace the reference exactly, and the reference key itself is dropped.
    QCOMPARE(first.value("ovpn", std::string()),
             std::string("tls-client\nremote 127.0.0.1 8790\n"));
    QVERIFY(!first.contains("ovpn_file"));
    QCOMPARE(first.value("name", std::string()), std::string("A"));
    QCOMPARE((*profiles)[1].value("ovpn", std::string()), std::string("inline\n"));
}

void TestStandInProfiles::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");

    // reason only has to occur in the message, so each row pins a key phrase rather than the full
    // text.
    QTest::newRow("no file") << QByteArray() << "cannot read";
    QTest::newRow("not JSON") << QByteArray("[{") << "is not a JSON array";
    QTest::newRow("an object") << QByteArray(R"({"profiles": []})") << "is not a JSON array";
    QTest::newRow("a number in the array") << QByteArray("[1]") << "must be a JSON object";
    QTest::newRow("file name not text") << QByteArray(R"([{"ovpn_file": 3}])") << "must be a path";
    QTest::newRow("configuration missing")
        << QByteArray(R"([{"ovpn_file": "missing.ovpn"}])") << "missing.ovpn";
}

void TestStandInProfiles::refusesBadFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    // An empty content means a path in the folder that was never written, for the "cannot read"
    // case.
    const QString path = content.isEmpty() ? dir->filePath(QStringLiteral("none.json"))
                                           : write(QStringLiteral("profiles.json"), content);
    QString why;
    QVERIFY(!StandInProfilesFile::load(path, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestStandInProfiles::demoAccountListsThem_data()
{
    QTest::addColumn<QString>("user"); // empty: no token at all
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("names");

    // Only "demo" is given nodes, so "trial" signs in but gets an empty list, and a request
    // without a token gets 401.
    QTest::newRow("demo") << "demo" << 200 << QStringList{"Local"};
    QTest::newRow("another account") << "trial" << 200 << QStringList();
    QTest::newRow("no token") << QString() << 401 << QStringList();
}

// The stand-in program gives the file's profiles to the demo account only.
void TestStandInProfiles::demoAccountListsThem()
{
    QFETCH(QString, user);
    QFETCH(int, status);
    QFETCH(QStringList, names);
    const QString path =
        write(QStringLiteral("profiles.json"), R"([{"id": 7, "name": "Local", "ovpn": "x\n"}])");
    StandInServer standIn;
    QVERIFY(standIn.listen());
    // The optional is dereferenced unchecked because the file written just above is valid.
    standIn.accounts().setNodes(QStringLiteral("demo"), *StandInProfilesFile::load(path));

    HttpHeaders headers;
    if (!user.isEmpty())
        headers.append({"Authorization", "Bearer " + standIn.issueToken(user).toUtf8()});
    const HttpReply reply = awaitTask(HttpClient::get(
        QUrl(standIn.baseUrl() + QStringLiteral("/wp-json/pev/v1/profiles")), headers));
    QCOMPARE(reply.status, status);
    QStringList listed;
    // On a 401 body with no "profiles" array, Qt's chain of object(), value() and toArray() yields
    // an empty array, so listed stays empty and matches.
    const QJsonArray profiles =
        QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("profiles")).toArray();
    for (const QJsonValue &profile : profiles)
        listed << profile.toObject().value(QStringLiteral("name")).toString();
    QCOMPARE(listed, names);
}

// Only HTTP is exercised, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestStandInProfiles)
#include "test_standin_profiles.moc"
