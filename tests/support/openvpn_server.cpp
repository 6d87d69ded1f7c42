#include "openvpn_server.h"

#include "ends_with_test.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtDebug>

namespace {

// A name relative to the temporary folder; readFile resolves it there.
const QString logName = QStringLiteral("server.log");
// Printed once the UDP socket is bound, also after each restart; the p2p server logs
// "Initialization Sequence Completed" only once a client is in.
const QByteArray readyLine = "link local (bound)";

// Prompts are turned off so openssl never waits on stdin. makePki picks the server_ext and
// client_ext sections as "<peer>_ext", and the serverAuth usage is what the client's
// remote-cert-tls server checks.
const QByteArray pkiConfig = R"(
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
[client_ext]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
)";

// `float` with `ping-restart` lets the single p2p session move on to the next client;
// `ping-timer-rem` keeps an idle server from restarting while nobody is connected.
const char serverConfig[] = R"(dev null
proto udp4
local 127.0.0.1
port %1
tls-server
ca ca.crt
cert server.crt
key server.key
dh none
tls-crypt tc.key
float
ping 1
ping-restart 3
ping-timer-rem
verb 3
)";

// True only when the whole of `data` was written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

OpenVpnServer::OpenVpnServer() : m_dir(QDir::tempPath() + QStringLiteral("/mirask-openvpn-XXXXXX"))
{
    // The checks run in order and the first failure stops them, so makePki runs only when every
    // tool is present.
    if (!m_dir.isValid())
        m_error = QStringLiteral("cannot make a temporary folder: ") + m_dir.errorString();
    else if (openVpnProgram().isEmpty())
        m_error =
            QStringLiteral("OpenVPN is not installed (looked for /usr/sbin/openvpn and on PATH)");
    else if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        m_error = QStringLiteral("openssl is not installed (needed for the test PKI)");
    else
        makePki();
    if (!m_error.isEmpty())
        qWarning("OpenVpnServer: %s", qPrintable(m_error));
}

OpenVpnServer::~OpenVpnServer()
{
    stop();
}

bool OpenVpnServer::makePki()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (!writeFile(m_dir.filePath(QStringLiteral("pki.cnf")), pkiConfig)) {
        m_error = QStringLiteral("cannot write pki.cnf");
        return false;
    }
    // Shared by every key request: a new P-256 key, stored unencrypted (-nodes), with pki.cnf
    // found relative to run's working directory.
    const QStringList ecKey = {"-newkey", "ec",      "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes",  "-config", "pki.cnf"};
    // A self-signed CA valid for two days, enough for one test run.
    if (!run(openssl,
             QStringList{"req", "-x509", "-keyout", "ca.key", "-out", "ca.crt", "-days", "2",
                         "-subj", "/CN=Mirask test CA", "-extensions", "ca_ext"}
                 + ecKey))
        return false;
    // Gives the server serial 2 and the client serial 3, so the two certificates never share one.
    int serial = 2;
    for (const QString &peer : {QStringLiteral("server"), QStringLiteral("client")}) {
        if (!run(openssl,
                 QStringList{"req", "-new", "-keyout", peer + ".key", "-out", peer + ".csr",
                             "-subj", "/CN=" + peer}
                     + ecKey)
            || !run(openssl,
                    {"x509", "-req", "-in", peer + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                     "-set_serial", QString::number(serial++), "-days", "2", "-sha256", "-extfile",
                     "pki.cnf", "-extensions", peer + "_ext", "-out", peer + ".crt"}))
            return false;
    }
    // The shared tls-crypt key is made by OpenVPN itself.
    if (!run(openVpnProgram(), {"--genkey", "tls-crypt", "tc.key"}))
        return false;

    m_ca = readFile(QStringLiteral("ca.crt"));
    m_clientCert = readFile(QStringLiteral("client.crt"));
    m_clientKey = readFile(QStringLiteral("client.key"));
    m_tlsCrypt = readFile(QStringLiteral("tc.key"));
    // An empty member afterwards would make start refuse, so every file is checked here.
    if (m_ca.isEmpty() || m_clientCert.isEmpty() || m_clientKey.isEmpty() || m_tlsCrypt.isEmpty()) {
        m_error = QStringLiteral("the PKI files are missing or empty in ") + m_dir.path();
        return false;
    }
    return true;
}

// Relative file names in `arguments` resolve inside the temporary folder. Success needs a start
// within 5 s, an end within 30 s, a normal exit and exit code 0. Otherwise a process that is still
// running is killed and m_error records the command, the exit code or error, and its output.
bool OpenVpnServer::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForStarted(5000) && process.waitForFinished(30000);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(3000);
    }
    m_error = QStringLiteral("'%1 %2' failed (%3): %4")
                  .arg(program, arguments.join(' '),
                       finished ? QStringLiteral("exit code %1").arg(process.exitCode())
                                : process.errorString(),
                       QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
}

bool OpenVpnServer::start()
{
    if (isRunning())
        return true;
    if (m_ca.isEmpty())
        return false; // m_error says why
    // Once a port has been used, a restart keeps it so profiles already handed out still reach the
    // server, and it gets a single attempt. A first start may try up to three fresh ports.
    const bool keepPort = m_port != 0;
    for (int attempt = 0; attempt < (keepPort ? 1 : 3); ++attempt) {
        if (!keepPort)
            m_port = freeUdpPort(); // another process may take it before OpenVPN binds: retry
        if (launch()) {
            m_error.clear();
            return true;
        }
    }
    // Reset so the next start picks a fresh port again, rather than keeping one that never worked.
    if (!keepPort)
        m_port = 0;
    return false;
}

bool OpenVpnServer::launch()
{
    // Rewritten on every launch, so the file always names the current m_port.
    if (!writeFile(m_dir.filePath(QStringLiteral("server.conf")),
                   QString::fromLatin1(serverConfig).arg(m_port).toUtf8())) {
        m_error = QStringLiteral("cannot write server.conf");
        return false;
    }
    const QString logPath = m_dir.filePath(logName);
    // Searching only from this offset keeps a readyLine left by an earlier run from counting as
    // ready now.
    const qint64 logStart = QFileInfo(logPath).size(); // earlier runs stay in the log

    m_process = std::make_unique<QProcess>();
    m_process->setWorkingDirectory(m_dir.path());
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Append keeps every run in one log for log().
    m_process->setStandardOutputFile(logPath, QIODevice::Append);
    endWithTest(*m_process);
    m_process->start(openVpnProgram(), {"--config", "server.conf"});
    if (!m_process->waitForStarted(5000)) {
        m_error =
            QStringLiteral("cannot start %1: %2").arg(openVpnProgram(), m_process->errorString());
        m_process.reset();
        return false;
    }

    QFile log(logPath);
    const QDeadlineTimer deadline(10'000);
    // Rereads the new part of the log for up to 10 s. waitForFinished(25) acts as the pause
    // between reads and also ends the loop early if OpenVPN exits.
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        if (log.open(QIODevice::ReadOnly)) {
            log.seek(logStart);
            const bool ready = log.readAll().contains(readyLine);
            log.close();
            if (ready)
                return true;
        }
        m_process->waitForFinished(25);
    }
    // The message tells a timeout from an early exit, for the caller's log.
    m_error = QStringLiteral("the OpenVPN server did not get ready on 127.0.0.1:%1 (%2)")
                  .arg(m_port)
                  .arg(m_process->state() == QProcess::Running ? QStringLiteral("timed out")
                                                               : QStringLiteral("it exited"));
    // stop also clears m_process, so isRunning is false after a failed launch.
    stop();
    return false;
}

void OpenVpnServer::stop()
{
    if (!m_process)
        return;
    // SIGTERM first, then kill after 3 s; resetting afterwards makes a second stop a no-op.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_process.reset();
}

bool OpenVpnServer::isRunning() const
{
    // A process still in the Starting state does not count as running.
    return m_process && m_process->state() == QProcess::Running;
}

qint64 OpenVpnServer::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QString OpenVpnServer::log() const
{
    QString text = QString::fromLocal8Bit(readFile(logName));
    if (!m_error.isEmpty())
        text += QStringLiteral("\n[OpenVpnServer] ") + m_error;
    return text;
}

QString OpenVpnServer::clientProfile(const QStringList &extraLines) const
{
    return clientProfileFor(m_port, extraLines);
}

// The port is a parameter, so a profile can name a port other than the server's own.
QString OpenVpnServer::clientProfileFor(quint16 port, const QStringList &extraLines) const
{
    // No `client`: it implies `pull`, and a point-to-point server pushes nothing.
    QStringList lines = {
        QStringLiteral("tls-client"), QStringLiteral("dev null"),
        QStringLiteral("proto udp4"), QStringLiteral("remote 127.0.0.1 %1").arg(port),
        QStringLiteral("nobind"),     QStringLiteral("remote-cert-tls server"),
        QStringLiteral("ping 1"), // steady traffic, so byte counts grow
        QStringLiteral("verb 3")};
    lines += extraLines;
    // Each key goes inline between <tag> and </tag>; trimming drops the trailing newline of the
    // PEM text so no blank line comes before the closing tag.
    const auto block = [&lines](const QString &tag, const QByteArray &content) {
        lines << '<' + tag + '>' << QString::fromLatin1(content).trimmed() << "</" + tag + '>';
    };
    block(QStringLiteral("ca"), m_ca);
    block(QStringLiteral("cert"), m_clientCert);
    block(QStringLiteral("key"), m_clientKey);
    block(QStringLiteral("tls-crypt"), m_tlsCrypt);
    // The profile ends with a newline after the last closing tag.
    return lines.join('\n') + '\n';
}

quint16 OpenVpnServer::freeUdpPort()
{
    QUdpSocket socket;
    // Binding port 0 lets the system choose the port; the socket closes on return, so the port is
    // free but not held.
    return socket.bind(QHostAddress::LocalHost, 0) ? socket.localPort() : 0;
}

quint16 OpenVpnServer::freeTcpPort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// Looks in /usr/sbin/openvpn first, then on PATH, then in /usr/local/sbin and /opt/homebrew/sbin.
// An empty result means none was found, which the constructor reports.
QString OpenVpnServer::openVpnProgram()
{
    const QString usual = QStringLiteral("/usr/sbin/openvpn");
    if (QFileInfo(usual).isExecutable())
        return usual;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("openvpn"));
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(
        QStringLiteral("openvpn"),
        {QStringLiteral("/usr/local/sbin"), QStringLiteral("/opt/homebrew/sbin")});
}

QByteArray OpenVpnServer::readFile(const QString &name) const
{
    QFile file(m_dir.filePath(name));
    // An unreadable file gives empty bytes, which the emptiness check in makePki turns into an
    // error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
