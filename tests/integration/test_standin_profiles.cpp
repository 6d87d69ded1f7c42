#include "core/http_client.h"
#include "standin/standin_profiles_file.h"
#include "standin/standin_server.h"
#include "support/await_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The demo's profiles given to the stand-in from a file, and listed to signed-in requests.
class TestStandInProfiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsConfigurationFiles();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void listsOnlyToSignedIn_data();
    void listsOnlyToSignedIn();

private:
    QString write(const QString &name, const QByteArray &content);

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
    dir.emplace();
    QVERIFY(dir->isValid());
}

void TestStandInProfiles::readsConfigurationFiles()
{
    write(QStringLiteral("a.ovpn"), "tls-client\nremote 127.0.0.1 8790\n");
    const QString path = write(QStringLiteral("profiles.json"), R"([
        {"id": 201, "name": "A", "status": "active", "ovpn_file": "a.ovpn"},
        {"id": 202, "name": "B", "ovpn": "inline\n"}
    ])");
    QString why;
    const std::optional<StandInReply> reply = StandInProfilesFile::load(path, &why);
    QVERIFY2(reply, qPrintable(why));
    QVERIFY(reply->signedInOnly);
    const QJsonArray profiles =
        QJsonDocument::fromJson(reply->body).object().value(QStringLiteral("profiles")).toArray();
    QCOMPARE(profiles.size(), 2);
    const QJsonObject first = profiles[0].toObject();
    QCOMPARE(first.value(QStringLiteral("ovpn")).toString(),
             QStringLiteral("tls-client\nremote 127.0.0.1 8790\n"));
    QVERIFY(!first.contains(QStringLiteral("ovpn_file")));
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("A"));
    QCOMPARE(profiles[1].toObject().value(QStringLiteral("ovpn")).toString(), QStringLiteral("inline\n"));
}

void TestStandInProfiles::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");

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
    const QString path = content.isEmpty() ? dir->filePath(QStringLiteral("none.json"))
                                           : write(QStringLiteral("profiles.json"), content);
    QString why;
    QCOMPARE(StandInProfilesFile::load(path, &why), std::nullopt);
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestStandInProfiles::listsOnlyToSignedIn_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("firstName");

    QTest::newRow("signed in") << QByteArray("Bearer demo-token") << 200 << "Local";
    QTest::newRow("unknown token") << QByteArray("Bearer token-demo-99") << 401 << "";
    QTest::newRow("no token") << QByteArray() << 401 << "";
}

void TestStandInProfiles::listsOnlyToSignedIn()
{
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    QFETCH(QString, firstName);
    const QString path =
        write(QStringLiteral("profiles.json"), R"([{"id": 7, "name": "Local", "ovpn": "x\n"}])");
    StandInServer standIn;
    QVERIFY(standIn.listen());
    standIn.setReply(QStringLiteral("/profiles"), *StandInProfilesFile::load(path));

    HttpHeaders headers;
    if (!authorization.isEmpty())
        headers.append({"Authorization", authorization});
    const HttpReply reply = awaitTask(HttpClient::get(
        QUrl(standIn.baseUrl() + QStringLiteral("/wp-json/pev/v1/profiles")), headers));
    QCOMPARE(reply.status, status);
    const QJsonArray profiles =
        QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("profiles")).toArray();
    QCOMPARE(profiles.isEmpty() ? QString() : profiles[0].toObject().value(QStringLiteral("name")).toString(),
             firstName);
}

QTEST_GUILESS_MAIN(TestStandInProfiles)
#include "test_standin_profiles.moc"
