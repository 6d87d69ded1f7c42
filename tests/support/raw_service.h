#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// A service that answers each request with fixed raw bytes once its headers are in, then
// closes the connection, or keeps it open and sends nothing more.
class RawService
{
public:
    RawService(QByteArray answer, bool close) : m_answer(std::move(answer)), m_close(close)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *peer = m_server.nextPendingConnection()) {
                m_peers << peer;
                QObject::connect(peer, &QIODevice::readyRead, peer, [this, peer] {
                    QByteArray &request = m_requests[peer];
                    const bool complete = request.contains("\r\n\r\n");
                    request += peer->readAll();
                    if (complete || !request.contains("\r\n\r\n"))
                        return;
                    peer->write(m_answer);
                    if (m_close)
                        peer->disconnectFromHost();
                });
            }
        });
    }
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    int requests() const { return int(m_requests.size()); }
    // Ends every connection at once and takes no more.
    void shutDown()
    {
        m_server.close();
        for (QTcpSocket *peer : std::as_const(m_peers))
            peer->abort();
    }

private:
    QTcpServer m_server; // owns the peers
    QList<QTcpSocket *> m_peers;
    QHash<QTcpSocket *, QByteArray> m_requests;
    QByteArray m_answer;
    bool m_close;
};
