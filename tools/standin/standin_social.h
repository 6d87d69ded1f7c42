#pragma once

#include <QHash>
#include <QHttpServer>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <functional>

struct StandInReply;
struct StandInRequest;

// The stand-in of the service's social sign-in. Its two API calls (the provider list and the
// code exchange) are served by StandInServer under its social namespace and answered here
// when unscripted. The provider's site runs on a port of its own over TLS, with a throwaway
// certificate: its start page sends the browser straight back to the app's return address
// ("app_return") with a one-time code, or with an error when one is set. A code exchanged
// once becomes a token of the REST stand-in.
class StandInSocial : public QObject
{
    Q_OBJECT

public:
    static constexpr auto socialNamespace = "/wp-json/mirask-social/v1/app";
    // The call names under which StandInServer scripts and records the two API calls.
    static constexpr auto providersCall = "/social/providers";
    static constexpr auto exchangeCall = "/social/exchange";
    static bool isSocialCall(const QString &call);

    using TokenIssuer = std::function<QString(const QString &user)>;
    explicit StandInSocial(TokenIssuer issueToken, QObject *parent = nullptr);

    // Serves the provider's site on 127.0.0.1 (port 0: any free port) over TLS with a new
    // self-signed certificate made by openssl. False when that cannot be done.
    bool listenProviderSite(quint16 port = 0);
    bool providerSiteListening() const { return m_sitePort != 0; }
    QString providerSiteBase() const;
    // The certificate a client of the provider's site trusts.
    QSslCertificate certificate() const { return m_certificate; }
    // The start address of a provider on the provider's site.
    QString startAddress(const QString &id) const;

    // From now on the start page sends this error back instead of a code; empty: codes again.
    void setStartError(const QString &error) { m_startError = error; }
    // Every request the start page received.
    const QList<QUrl> &startRequests() const { return m_startRequests; }

    // The unscripted answer of one of the two API calls.
    StandInReply modelReply(const QString &call, const StandInRequest &request);

private:
    QByteArray startPage(const QString &id, const QUrl &request, QString *location);

    TokenIssuer m_issueToken;
    QHttpServer m_site;
    quint16 m_sitePort = 0;
    QTemporaryDir m_pki;
    QSslCertificate m_certificate;
    QString m_startError;
    QList<QUrl> m_startRequests;
    QHash<QString, QString> m_codes; // one-time code -> user name
};
