#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

class QHttpServerRequest;
class QHttpServerResponse;

// A reply the stand-in sends for a scripted call.
struct StandInReply
{
    int status = 200;
    std::optional<QByteArray> contentType = QByteArray("application/json; charset=UTF-8");
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // sent besides Content-Type
};

// One request as the stand-in received it.
struct StandInRequest
{
    QByteArray method;
    QString path;
    QString query; // without "?"; empty when none was sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (names compare without case), or none.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// Loopback stand-in of the outside services: the service's REST API ("/wp-json/pev/v1") and
// the public-address echo ("/echo"). Unscripted calls are answered by a tiny model (one demo
// account "demo" / "demo"; the echo answers echoAddress); a test scripts the exact reply of
// a call and reads back every request received.
class StandInServer : public QObject
{
    Q_OBJECT

public:
    static constexpr auto restNamespace = "/wp-json/pev/v1";
    static constexpr auto demoToken = "demo-token";
    // The call name of the public-address echo.
    static constexpr auto echo = "/echo";

    explicit StandInServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1 (port 0: any free port).
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString baseUrl() const;

    // From now on every request to `call` (the path after the namespace, e.g. "/profiles")
    // gets exactly this reply.
    void setReply(const QString &call, const StandInReply &reply);
    // The next requests to `call` get these replies, one each, before any set with setReply.
    void queueReplies(const QString &call, const QList<StandInReply> &replies);
    void clearReplies();
    // What the unscripted echo answers.
    void setEchoAddress(const QString &address) { m_echoAddress = address; }
    // An echo reply {"ip": address}.
    static StandInReply echoReply(const QString &address);

    const QList<StandInRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    QHttpServerResponse respond(const QString &call, const QHttpServerRequest &request);
    StandInReply modelReply(const QString &call, const StandInRequest &request);

    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, StandInReply> m_scripted;
    QHash<QString, QList<StandInReply>> m_queued;
    QString m_echoAddress = QStringLiteral("198.51.100.23");
    QList<StandInRequest> m_requests;
    QHash<QString, QString> m_passwords; // user name -> password
    QHash<QString, QString> m_tokens;    // token -> user name
};
