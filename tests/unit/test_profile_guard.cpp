#include "core/profile_guard.h"

#include <QtTest>

class TestProfileGuard : public QObject
{
    Q_OBJECT

private slots:
    void refusal_data();
    void refusal();
};

void TestProfileGuard::refusal_data()
{
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<QString>("refused"); // empty: allowed

    const QString base = QStringLiteral("client\ndev tun\nproto udp\nremote 192.0.2.1 1194\n");
    const QString cert = QStringLiteral("<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n</ca>\n");
    auto allowed = [&](const char *tag, const QString &text) {
        QTest::newRow(tag) << text << QString();
    };
    auto refused = [&](const char *tag, const QString &text, const QString &what) {
        QTest::newRow(tag) << text
                           << QStringLiteral("The VPN profile contains a directive that is not allowed: ") + what;
    };

    allowed("plain profile", base + cert);
    allowed("comments", base + "# up /bin/sh\n; down /bin/sh\n  # plugin x\n");
    allowed("CRLF lines", QString(base).replace("\n", "\r\n"));
    allowed("script-security 1", base + "script-security 1\n");
    allowed("inline credentials", base + "<auth-user-pass>\nuser\npass\n</auth-user-pass>\n");
    allowed("auth-user-pass without file", base + "auth-user-pass\n");
    allowed("proxy without auth file", base + "http-proxy 192.0.2.9 8080\nhttp-proxy 192.0.2.9 8080 auto\n");
    allowed("directive text inside a certificate block", base + "<ca>\nup /bin/sh\n</ca>\n");
    allowed("closing tag with leading space", base + "<ca>\nMIIB\n   </ca>\n");
    allowed("connection block", base + "<connection>\nremote 192.0.2.2 1194\n</connection>\n");
    allowed("longest line", base + "verb 3 #" + QString(241, 'x') + "\n");

    refused("up", base + "up /bin/evil\n", "up");
    for (const char *name : {"down", "down-pre", "route-up", "route-pre-down", "ipchange", "tls-verify",
                             "auth-user-pass-verify", "client-connect", "client-disconnect",
                             "learn-address", "plugin", "engine", "providers", "iproute", "log",
                             "log-append", "config", "cd", "chroot", "daemon", "writepid", "status",
                             "tmp-dir", "management", "management-hold", "management-query-passwords",
                             "management-client-auth"})
        refused(name, base + name + " /x\n", QString::fromLatin1(name));
    refused("double-dash form", base + "--up /bin/evil\n", "up");
    refused("upper case", base + "UP /bin/evil\n", "up");
    refused("leading white space", base + " \t up /bin/evil\n", "up");
    refused("quoted name", base + "\"up\" /bin/evil\n", "up");
    refused("escaped name", base + "u\\p /bin/evil\n", "up");
    refused("after a comment line", base + "# note\nup /bin/evil\n", "up");
    refused("script-security 2", base + "script-security 2\n", "script-security");
    refused("script-security 3", base + "script-security 3 system\n", "script-security");
    refused("auth-user-pass with a file", base + "auth-user-pass /etc/shadow\n", "auth-user-pass");
    refused("askpass with a file", base + "askpass /root/pass\n", "askpass");
    refused("proxy auth file", base + "http-proxy 192.0.2.9 8080 /etc/shadow\n", "http-proxy");
    refused("socks auth file", base + "socks-proxy 192.0.2.9 1080 /etc/shadow\n", "socks-proxy");
    refused("inline up block", base + "<up>\n/bin/evil\n</up>\n", "up");
    refused("inline script-security", base + "<script-security>\n2\n</script-security>\n", "script-security");
    refused("inside a connection block", base + "<connection>\nremote 192.0.2.2\nup /bin/evil\n</connection>\n", "up");
    refused("after a certificate block", base + cert + "up /bin/evil\n", "up");
    refused("unclosed block", base + "<ca>\nMIIB\n", "<ca> (not closed)");
    refused("block closed by another tag", base + "<ca>\nMIIB\n</cert>\n", "<ca> (not closed)");
    refused("overlong line", base + "remote " + QString(244, 'a') + "\n", "line 5 (OpenVPN would read it differently)");
    refused("overlong line in a block", base + "<ca>\n" + QString(251, 'A') + "\n</ca>\n", "line 6 (OpenVPN would read it differently)");
    refused("NUL in a line", base + QStringLiteral("verb 3") + QChar(0) + "up /x\n", "line 5 (OpenVPN would read it differently)");
}

void TestProfileGuard::refusal()
{
    QFETCH(QString, configuration);
    QFETCH(QString, refused);
    QCOMPARE(ProfileGuard::refusal(configuration).value_or(QString()), refused);
}

QTEST_GUILESS_MAIN(TestProfileGuard)
#include "test_profile_guard.moc"
