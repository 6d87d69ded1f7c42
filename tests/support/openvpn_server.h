#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

// A real OpenVPN peer on 127.0.0.1 for tests: point-to-point TLS over UDP with `dev null`,
// so it needs no tun device and touches no routes. It has its own throwaway CA, server and
// client certificates and tls-crypt key in a temporary folder that goes with the object.
//
// It serves one client at a time. A client that exits with `explicit-exit-notify` frees it at
// once. After a client that vanished silently the next one usually connects at once too, but
// sometimes only after the server has given up on the old one (ping-restart 3 s) and the new
// client has retried its handshake: about 8 s.
// Username/password (`auth-user-pass`) needs a pushing server and cannot be used here.
class OpenVpnServer
{
public:
    // Makes the folder and the PKI; on failure errorString() says why and start() fails.
    OpenVpnServer();
    // Stops the server and removes the folder.
    ~OpenVpnServer();

    OpenVpnServer(const OpenVpnServer &) = delete;
    OpenVpnServer &operator=(const OpenVpnServer &) = delete;

    // Starts the server and waits until its UDP socket is bound. The first start picks a
    // free port; a start after stop() reuses it, so profiles made earlier stay valid.
    bool start();
    // Ends the server process (SIGTERM, SIGKILL after 3 s). The folder stays until destruction.
    void stop();

    bool isRunning() const;
    quint16 port() const { return m_port; }
    qint64 processId() const;
    QString directory() const { return m_dir.path(); }
    // The server's log so far, then errorString(), for failure messages.
    QString log() const;
    QString errorString() const { return m_error; }

    // A complete client configuration with inline certificates and keys; extra lines go
    // before the inline blocks.
    QString clientProfile(const QStringList &extraLines = {}) const;
    // The same for another port, e.g. one where nothing listens.
    QString clientProfileFor(quint16 port, const QStringList &extraLines = {}) const;

    // Ports free on 127.0.0.1 at the time of the call.
    static quint16 freeUdpPort();
    static quint16 freeTcpPort();
    // The OpenVPN program the server runs (empty when none is installed).
    static QString openVpnProgram();

private:
    bool makePki();
    bool run(const QString &program, const QStringList &arguments);
    bool launch();
    QByteArray readFile(const QString &name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
    QByteArray m_ca;
    QByteArray m_clientCert;
    QByteArray m_clientKey;
    QByteArray m_tlsCrypt;
};
