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
    QTest::addColumn<QByteArray>("configuration");
    QTest::addColumn<QString>("refused"); // empty: allowed

    const QByteArray base = "client\ndev tun\nproto udp\nremote 192.0.2.1 1194\n";
    const QByteArray cert =
        "<ca>\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n</ca>\n";
    const QByteArray mark = "\xEF\xBB\xBF"; // U+FEFF in UTF-8
    auto allowed = [&](const char *tag, const QByteArray &text) {
        QTest::newRow(tag) << text << QString();
    };
    auto refused = [&](const char *tag, const QByteArray &text, const QString &what) {
        QTest::newRow(tag) << text
                           << QStringLiteral(
                                  "The VPN profile contains a directive that is not allowed: ")
                + what;
    };
    auto differently = [](int line) {
        return QStringLiteral("line %1 (OpenVPN would read it differently)").arg(line);
    };

    // A profile as a service hands it out.
    const QByteArray service =
        "client\n"
        "dev tun\n"
        "proto udp\n"
        "remote 198.51.100.7 1194\n"
        "resolv-retry infinite\n"
        "nobind\n"
        "persist-key\n"
        "persist-tun\n"
        "remote-cert-tls server\n"
        "verify-x509-name node-7 name\n"
        "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\n"
        "data-ciphers-fallback AES-256-CBC\n"
        "auth SHA256\n"
        "tls-version-min 1.2\n"
        "key-direction 1\n"
        "verb 3\n"
        "mute 20\n"
        "auth-nocache\n"
        "explicit-exit-notify 1\n"
        "pull-filter ignore \"dhcp-option DNS6\"\n"
        "route-nopull\n"
        "redirect-gateway def1 bypass-dhcp\n"
        "dhcp-option DNS 1.1.1.1\n"
        "script-security 1\n"
        "setenv opt block-outside-dns\n"
        "setenv CLIENT_CERT 0\n"
        "<ca>\n-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END "
        "CERTIFICATE-----\n</ca>\n"
        "<cert>\n-----BEGIN CERTIFICATE-----\nMIIBtDCCAVqgAwIBAgIU\n-----END "
        "CERTIFICATE-----\n</cert>\n"
        "<key>\n-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49\n-----END PRIVATE "
        "KEY-----\n</key>\n"
        "<tls-crypt>\n#\n# 2048 bit OpenVPN static key\n#\n-----BEGIN OpenVPN Static key V1-----\n"
        "6acef03f62675b4b1bbd03e53b187727\n-----END OpenVPN Static key V1-----\n</tls-crypt>\n";
    allowed("service profile", service);
    allowed("service profile with CRLF lines", QByteArray(service).replace("\n", "\r\n"));
    allowed("plain profile", base + cert);
    allowed("comments", base + "# up /bin/sh\n; down /bin/sh\n  # plugin x\n");
    allowed("CRLF lines", QByteArray(base).replace("\n", "\r\n"));
    allowed("script-security 1", base + "script-security 1\n");
    allowed("inline credentials", base + "<auth-user-pass>\nuser\npass\n</auth-user-pass>\n");
    allowed("auth-user-pass without file", base + "auth-user-pass\n");
    allowed("inline proxy credentials",
            base
                + "http-proxy 192.0.2.9 "
                  "8080\n<http-proxy-user-pass>\nuser\npass\n</http-proxy-user-pass>\n");
    allowed("proxy without auth file",
            base + "http-proxy 192.0.2.9 8080\nhttp-proxy 192.0.2.9 8080 auto\n");
    allowed("directive text inside a certificate block", base + "<ca>\nup /bin/sh\n</ca>\n");
    allowed("closing tag with leading space", base + "<ca>\nMIIB\n   </ca>\n");
    allowed("connection block", base + "<connection>\nremote 192.0.2.2 1194\n</connection>\n");
    allowed("longest line", base + "verb 3 #" + QByteArray(241, 'x') + "\n");
    allowed("longest closing line", base + "<ca>\nMIIB\n</ca>" + QByteArray(245, ' ') + "\n");
    allowed("quoted block tag", base + "\"<ca>\"\nMIIB\n</ca>\n");
    allowed("double-dash block tag", base + "--<ca>\nMIIB\n</ca>\n");
    allowed("escaped # starts a comment", base + "<ca> \\#\nup /bin/sh\n</ca>\n");
    allowed("backslash before the line end", base + "verb 3\\\n");
    allowed("words past the sixteenth are dropped",
            base + "pull-filter ignore a b c d e f g h i j k l m n 'unclosed\n");
    allowed("one byte-order mark", mark + base);
    allowed("tunnel devices", base + "dev tun0\ndev tap\ndev utun3\ndev null\ndev-type tun\n");
    allowed("plain setenv", base + "setenv FRIENDLY_NAME node\nsetenv-safe NOTE up\n");
    allowed("two-character name with dropped bytes", base + "setenv .A b\nsetenv X-LD_PRELOAD c\n");
    allowed("setenv opt of an allowed directive", base + "setenv opt block-outside-dns\n");
    allowed("nested setenv opt is a plain setenv", base + "setenv opt setenv opt up\n");

    // Programs.
    refused("up", base + "up /bin/evil\n", "up");
    for (const char *name :
         {"down", "down-pre", "route-up", "route-pre-down", "ipchange", "tls-verify",
          "auth-user-pass-verify", "client-connect", "client-disconnect", "learn-address", "plugin",
          "engine", "providers", "iproute", "log", "log-append", "config", "cd", "chroot", "daemon",
          "writepid", "status", "tmp-dir", "management", "management-hold",
          "management-query-passwords", "management-client-auth",
          // programs
          "up-restart", "tls-crypt-v2-verify", "client-crresponse",
          // code
          "pkcs11-providers", "pkcs11-id", "cryptoapicert",
          // files written
          "genkey", "replay-persist", "tls-export-cert", "memstats", "ifconfig-pool-persist",
          "status-version",
          // OpenVPN's own process and output
          "syslog", "setcon", "dev-node", "mktun", "rmtun", "show-ciphers", "test-crypto", "help",
          "version", "errors-to-stderr", "machine-readable-output", "win-sys", "service",
          "msg-channel", "management-external-key", "management-signal",
          // only feed scripts
          "x509-track", "keying-material-exporter",
          // servers only, or only ever pushed by one
          "server", "tls-server", "mode", "push", "client-config-dir", "dh", "ifconfig-pool",
          "duplicate-cn", "client-to-client", "auth-gen-token", "verify-client-cert", "peer-id",
          "auth-token", "key-derivation",
          // unknown
          "dns-updown", "no-such-directive"})
        refused(name, base + name + " /x\n", QString::fromLatin1(name));
    refused("genkey onto a file", base + "genkey secret /etc/ssl/private/key.pem\n", "genkey");
    refused("double-dash form", base + "--up /bin/evil\n", "up");
    refused("upper case", base + "UP /bin/evil\n", "UP");
    refused("names are case-sensitive", base + "Client\n", "Client");
    refused("upper-case block", base + "<CA>\nMIIB\n</CA>\n", "CA");
    refused("leading white space", base + " \t up /bin/evil\n", "up");
    refused("quoted name", base + "\"up\" /bin/evil\n", "up");
    refused("escaped name", base + "u\\p /bin/evil\n", differently(5));
    refused("escaped space in a name", base + "up\\ x /bin/evil\n", "up x");
    refused("after a comment line", base + "# note\nup /bin/evil\n", "up");
    refused("script-security 2", base + "script-security 2\n", "script-security");
    refused("script-security 3", base + "script-security 3 system\n", "script-security");
    refused("auth-user-pass with a file", base + "auth-user-pass /etc/shadow\n", "auth-user-pass");
    refused("askpass with a file", base + "askpass /root/pass\n", "askpass");
    refused("proxy credentials file", base + "http-proxy-user-pass /etc/shadow\n",
            "http-proxy-user-pass");
    refused("proxy auth file", base + "http-proxy 192.0.2.9 8080 /etc/shadow\n", "http-proxy");
    refused("socks auth file", base + "socks-proxy 192.0.2.9 1080 /etc/shadow\n", "socks-proxy");
    refused("device that is a disk", base + "dev-type tap\ndev disk0\n", "dev");
    refused("device name with a line end", base + "dev tun\\\n", "dev");
    refused("device that is a path", base + "dev-type tun\ndev ../tmp/file1\n", "dev");
    refused("loader variable", base + "setenv LD_PRELOAD /tmp/x.so\n", "setenv");
    refused("macOS loader variable", base + "setenv DYLD_INSERT_LIBRARIES /tmp/x.dylib\n",
            "setenv");
    // OpenVPN drops every byte of the name that is not a letter, digit or underscore.
    refused("loader variable behind a dash", base + "setenv -LD_PRELOAD /x/evil.so\n", "setenv");
    refused("loader variable behind a dot", base + "setenv .LD_AUDIT /x/evil.so\n", "setenv");
    refused("loader variable behind UTF-8", base + "setenv \xc3\xa9LD_LIBRARY_PATH /x\n", "setenv");
    refused("macOS loader variable split", base + "setenv DY.LD_INSERT_LIBRARIES /x\n", "setenv");
    refused("one-character name", base + "setenv A b\n", "setenv");
    refused("one-byte name that is dropped", base + "setenv . b\n", "setenv");
    refused("empty name", base + "setenv \"\" b\n", "setenv");

    // "setenv opt NAME" is the directive NAME.
    refused("setenv opt up", base + "setenv opt script-security 2\nsetenv opt up /bin/evil\n",
            "script-security");
    refused("setenv opt runs a program", base + "setenv opt up /bin/evil\n", "up");
    refused("setenv opt writes a key", base + "setenv opt genkey secret /x\n", "genkey");
    refused("setenv opt moves the log", base + "setenv opt log /x\n", "log");
    refused("setenv opt with a file argument", base + "setenv opt auth-user-pass /etc/shadow\n",
            "auth-user-pass");
    refused("setenv opt of an unknown name", base + "setenv opt no-such-directive\n",
            "no-such-directive");
    refused("setenv opt keeps a double dash", base + "setenv opt --up /bin/evil\n", "--up");
    refused("double-dash setenv opt", base + "--setenv opt up /bin/evil\n", "up");
    refused("quoted setenv opt", base + "setenv \"opt\" 'up' /bin/evil\n", "up");
    refused("setenv opt with nothing", base + "setenv opt\n", "setenv opt");
    refused("setenv opt in a connection block",
            base + "<connection>\nremote 192.0.2.2\nsetenv opt up /bin/evil\n</connection>\n",
            "up");
    refused("setenv opt of a loader variable", base + "setenv opt setenv LD_PRELOAD /tmp/x.so\n",
            "setenv");

    // Blocks.
    refused("inline up block", base + "<up>\n/bin/evil\n</up>\n", "up");
    refused("inline script-security", base + "<script-security>\n2\n</script-security>\n",
            "script-security");
    refused("allowed directive that is no block", base + "<verb>\n3\n</verb>\n", "verb");
    refused("server-only block", base + "<dh>\nMIIB\n</dh>\n", "dh");
    refused("escaped # hides no block", base + "<up> \\#\n/bin/evil\n</up>\n", "up");
    refused("inside a connection block",
            base + "<connection>\nremote 192.0.2.2\nup /bin/evil\n</connection>\n", "up");
    refused("after a certificate block", base + cert + "up /bin/evil\n", "up");
    refused("after a connection block",
            base + "<connection>\nremote 192.0.2.2\n</connection>\nup /bin/evil\n", "up");
    refused("unclosed block", base + "<ca>\nMIIB\n", "<ca> (not closed)");
    refused("block closed by another tag", base + "<ca>\nMIIB\n</cert>\n", "<ca> (not closed)");
    refused("closing tag in another case", base + "<ca>\nMIIB\n</CA>\n", "<ca> (not closed)");
    refused("no-break space before a closing tag", base + "<ca>\nMIIB\n\xC2\xA0</ca>\n",
            "<ca> (not closed)");
    refused("unclosed block in a connection block",
            base + "<connection>\nremote 192.0.2.2\n<connection>\n</connection>\n",
            "<connection> (not closed)");

    // Lines OpenVPN would read otherwise than we do.
    refused("padded closing line",
            base + "<ca>\nMIIB\n</ca>" + QByteArray(250, ' ') + "up /bin/evil\n", differently(7));
    refused("padded closing line of a connection block",
            base + "<connection>\nremote 192.0.2.2\n</connection>" + QByteArray(242, ' ')
                + "script-security 2\n",
            differently(7));
    refused("NUL in a closing line",
            base + "<ca>\nMIIB\n</ca>" + QByteArray(1, '\0') + "up /bin/evil\n", differently(7));
    refused("overlong line", base + "remote " + QByteArray(244, 'a') + "\n", differently(5));
    refused("overlong line in a block", base + "<ca>\n" + QByteArray(251, 'A') + "\n</ca>\n",
            differently(6));
    refused("NUL in a line", base + QByteArray("verb 3\0up /x\n", 13), differently(5));
    refused("unclosed quote", base + "remote \"192.0.2.1 1194\n", differently(5));
    refused("unclosed single quote", base + "'<connection>\n", differently(5));
    refused("bad backslash", base + "verb 3 \\x\n", differently(5));
    refused("backslash at the end of the file", base + "verb 3\\", differently(5));
    refused("empty name", base + "\"\" up\n", differently(5));

    // Byte-order marks: OpenVPN drops one at the start of the file, no other.
    refused("byte-order mark before a refused name", mark + "up /bin/evil\n" + base, "up");
    refused("two byte-order marks", mark + mark + base, QStringLiteral("\uFEFFclient"));
    refused("two byte-order marks before a refused name", mark + mark + "up /bin/evil\n",
            QStringLiteral("\uFEFFup"));
    refused("byte-order mark on a later line", base + mark + "verb 3\n",
            QStringLiteral("\uFEFFverb"));
    refused("byte-order mark in a connection block",
            base + "<connection>\n" + mark + "remote 192.0.2.2\n</connection>\n",
            QStringLiteral("\uFEFFremote"));
}

void TestProfileGuard::refusal()
{
    QFETCH(QByteArray, configuration);
    QFETCH(QString, refused);
    QCOMPARE(ProfileGuard::refusal(configuration).value_or(QString()), refused);
}

QTEST_GUILESS_MAIN(TestProfileGuard)
#include "test_profile_guard.moc"
