#pragma once

#include <QByteArray>
#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QHttpServerRequest;
class QHttpServerResponse;
class QHttpServerResponder;
class StandInSocial;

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

class StandInSite;
class StandInAccounts;

// Loopback stand-in of the outside services: the service's REST API ("/wp-json/pev/v1"), its
// social sign-in (StandInSocial), its web site (every other path, see StandInSite) and the
// public-address echo ("/echo"). Unscripted calls are answered by a tiny model (accounts with
// their nodes and trial offers, see StandInAccounts, the demo account being "demo" / "demo";
// the echo answers echoAddress); a test scripts the exact reply of a call and reads back
// every request received.
class StandInServer : public QObject
{
    Q_OBJECT

public:
    static constexpr auto restNamespace = "/wp-json/pev/v1";
    static constexpr auto demoToken = "demo-token";
    // The call name of the public-address echo.
    static constexpr auto echo = "/echo";
    // The call names of the geolocation services ("/geo1" to "/geo5", under the paths those
    // services answer) and of the flag images ("/flags/w160/<code>.png").
    static QString geo(int service) { return QStringLiteral("/geo%1").arg(service); }
    static constexpr auto flags = "/flags";
    // The call name of every page of the web site.
    static constexpr auto sitePages = "/site";

    explicit StandInServer(QObject *parent = nullptr);
    ~StandInServer() override;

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

    // The social sign-in stand-in: its calls are scripted here under StandInSocial's call
    // names; its provider site listens only once asked to.
    StandInSocial &social() { return *m_social; }
    // A new token of the REST stand-in for a user.
    QString issueToken(const QString &user);
    // The web site's model: its sessions, orders and the order-status sequence.
    StandInSite &site() { return *m_site; }
    // The accounts' model: their nodes and trial offers.
    StandInAccounts &accounts() { return *m_accounts; }
    // Every token of `user` stops working: the user's next account call is refused as a
    // lost sign-in.
    void expireSessions(const QString &user);

    const QList<StandInRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // From now on a REST call, the echo, a geolocation service or a social call answers only
    // after this delay, without holding up the other calls; a client that has given up by
    // then gets nothing.
    void setDelay(const QString &call, std::chrono::milliseconds delay);
    // The unscripted answer of geolocation service 1 to 5 for an address: a place for the
    // documentation ranges 203.0.113.x (DE, Frankfurt), 198.51.100.x (NL, Amsterdam) and
    // 192.0.2.x (SG, Singapore), the service's own "not found" for any other address.
    static StandInReply geoModelReply(int service, const QString &address);
    // A small PNG flag image (160 pixels wide) in colours drawn from the code.
    static QByteArray flagImage(const QString &code);

private:
    void respondLater(const QString &call, const QHttpServerRequest &request,
                      QHttpServerResponder &&responder);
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
    QHash<QString, std::chrono::milliseconds> m_delays;
    std::unique_ptr<StandInSocial> m_social;
    std::unique_ptr<StandInSite> m_site;
    std::unique_ptr<StandInAccounts> m_accounts;
};
