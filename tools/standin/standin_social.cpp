#include "standin_social.h"

#include "standin_server.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslConfiguration>
#include <QSslServer>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Wraps the dumped JSON with its status and content type, leaving the reply's last field
// default-constructed.
StandInReply jsonReply(int status, const Json &body)
{
    return StandInReply{status,
                        QByteArray("application/json; charset=UTF-8"),
                        QByteArray::fromStdString(body.dump()),
                        {}};
}

struct ModelProvider
{
    const char *id;
    const char *label;
};

// The providers in the order the list call reports them; each id is both the start path segment
// and the suffix of the user name.
const ModelProvider modelProviders[] = {
    {"google", "Google"}, {"apple", "Apple"}, {"facebook", "Facebook"}};

// Joins four random 32-bit values in hex without zero padding, so a code runs from 4 to 32
// characters; a value of 0x1f adds just "1f".
QString newCode()
{
    QString code;
    for (int i = 0; i < 4; ++i)
        code += QString::number(QRandomGenerator::global()->generate(), 16);
    return code;
}

} // namespace

bool StandInSocial::isSocialCall(const QString &call)
{
    return call == QLatin1String(providersCall) || call == QLatin1String(exchangeCall);
}

StandInSocial::StandInSocial(TokenIssuer issueToken, QObject *parent)
    : QObject(parent), m_issueToken(std::move(issueToken))
{
    // An empty location means startPage refused the request (no app_return), which gets a
    // plain-text 400; otherwise the browser gets a 302 to the location.
    m_site.route(QStringLiteral("/start/<arg>"),
                 [this](const QString &id, const QHttpServerRequest &request) {
                     QString location;
                     const QByteArray page = startPage(id, request.url(), &location);
                     if (location.isEmpty())
                         return QHttpServerResponse("text/plain", page,
                                                    QHttpServerResponse::StatusCode::BadRequest);
                     QHttpServerResponse response("text/html", page,
                                                  QHttpServerResponse::StatusCode::Found);
                     response.addHeader("Location", location.toUtf8());
                     return response;
                 });
}

bool StandInSocial::listenProviderSite(quint16 port)
{
    // The key and certificate files live in this temporary directory, so they disappear with the
    // object.
    if (!m_pki.isValid())
        return false;
    const QString key = m_pki.filePath(QStringLiteral("key.pem"));
    const QString certificate = m_pki.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // Makes an unencrypted P-256 key and a self-signed certificate valid for two days, whose IP
    // subject alternative name lets clients match it against 127.0.0.1.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Waits up to 30 s; a timeout, crash or non-zero exit leaves m_sitePort at 0, so the provider
    // list stays empty.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0)
        return false;
    QFile keyFile(key);
    QFile certificateFile(certificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return false;
    m_certificate = QSslCertificate(certificateFile.readAll());
    const QSslKey privateKey(keyFile.readAll(), QSsl::Ec);
    if (m_certificate.isNull() || privateKey.isNull())
        return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(m_certificate);
    tls.setPrivateKey(privateKey);
    // Parented to this object, but deleted at once if it cannot listen.
    auto *server = new QSslServer(this);
    server->setSslConfiguration(tls);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        delete server;
        return false;
    }
    m_site.bind(server);
    // Asking for port 0 yields the port actually chosen here.
    m_sitePort = server->serverPort();
    return true;
}

QString StandInSocial::providerSiteBase() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_sitePort);
}

QString StandInSocial::startAddress(const QString &id) const
{
    return providerSiteBase() + QStringLiteral("/start/") + id;
}

QByteArray StandInSocial::startPage(const QString &id, const QUrl &request, QString *location)
{
    // Recorded before any checks, so rejected requests are listed in startRequests too.
    m_startRequests.append(request);
    const QString returnTo =
        QUrlQuery(request).queryItemValue(QStringLiteral("app_return"), QUrl::FullyDecoded);
    if (returnTo.isEmpty())
        return "The start address carries no app_return.";
    const QChar separator = returnTo.contains(QLatin1Char('?')) ? u'&' : u'?';
    // A set error takes precedence and is percent-encoded; no code is stored then.
    if (!m_startError.isEmpty()) {
        *location = returnTo + separator + QStringLiteral("error=")
            + QString::fromLatin1(QUrl::toPercentEncoding(m_startError));
    } else {
        const QString code = newCode();
        m_codes.insert(code, QStringLiteral("social-") + id);
        *location = returnTo + separator + QStringLiteral("code=") + code;
    }
    return "<html><body>Back to the app...</body></html>";
}

StandInReply StandInSocial::modelReply(const QString &call, const StandInRequest &request)
{
    if (call == QLatin1String(providersCall)) {
        Json providers = Json::array();
        // Without a listening provider site the list is empty, since there would be no start
        // address to give.
        if (providerSiteListening()) {
            for (const ModelProvider &p : modelProviders)
                providers.push_back({{"id", p.id},
                                     {"label", p.label},
                                     {"start", startAddress(QLatin1String(p.id)).toStdString()}});
        }
        return jsonReply(200, {{"providers", providers}});
    }
    // Any call other than the provider list is treated as the exchange. Parsing without exceptions
    // means malformed JSON yields a non-object, hence an empty code and a 400.
    const Json body =
        Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    const QString code = body.is_object() && body.contains("code") && body["code"].is_string()
        ? QString::fromStdString(body["code"].get<std::string>())
        : QString();
    if (!m_codes.contains(code))
        return jsonReply(400, {{"error", "This sign-in has expired. Please try again."}});
    // take removes the code, so exchanging the same code a second time gets the 400 answer.
    const QString token = m_issueToken(m_codes.take(code));
    return jsonReply(200, {{"token", token.toStdString()}});
}
