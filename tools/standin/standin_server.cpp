/*
 * Serves a loopback HTTP model of the service through QHttpServer. The constructor registers
 * routes for the REST calls, the echo call, five geolocation services, the social calls, flag
 * images and, through the missing handler, every site page. Every route ends in respond, which
 * records the request and takes a queued reply first, then a scripted one, then the model's.
 * respondLater adds per-call delays by timer. The model hands work to the accounts, site and
 * social parts, with bearer tokens mapped to user names in one shared table. listen must succeed
 * before baseUrl gives a usable port.
 */
#include "standin_server.h"

#include "standin_accounts.h"
#include "standin_social.h"
#include "standin_site.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Each name is routed under restNamespace and is also the key for scripted replies, queues and
// delays.
const char *const calls[] = {"/login",        "/register",        "/profiles", "/web-link",
                             "/order-status", "/trial-locations", "/trial"};

StandInReply jsonReply(int status, const Json &body)
{
    return StandInReply{status,
                        QByteArray("application/json; charset=UTF-8"),
                        QByteArray::fromStdString(body.dump()),
                        {}};
}

// Methods outside this list are recorded as "OTHER".
QByteArray methodName(const QHttpServerRequest &request)
{
    using M = QHttpServerRequest::Method;
    switch (request.method()) {
    case M::Get: return "GET";
    case M::Post: return "POST";
    case M::Put: return "PUT";
    case M::Delete: return "DELETE";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Patch: return "PATCH";
    default: return "OTHER";
    }
}

// Qt 6.8 returns headers as QHttpHeaders; both branches yield name/value byte pairs in request
// order.
QList<QPair<QByteArray, QByteArray>> headersOf(const QHttpServerRequest &request)
{
    QList<QPair<QByteArray, QByteArray>> out;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QHttpHeaders headers = request.headers();
    for (qsizetype i = 0; i < headers.size(); ++i)
        out.append({headers.nameAt(i).toByteArray(), headers.valueAt(i).toByteArray()});
#else
    for (const auto &[name, value] : request.headers())
        out.append({name, value});
#endif
    return out;
}

// An invalid body gives a discarded value, which member treats as not an object, so every field
// reads as empty.
Json parsedBody(const StandInRequest &request)
{
    return Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
}

// Gives an empty string when the key is missing or not a string, e.g. {"username": 5} reads as "".
QString member(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

// The route of each geolocation service under its call name, the address as "<arg>".
const char *const geoRoutes[] = {"/v1/ip/geo/<arg>.json", "/<arg>", "/<arg>/json", "/<arg>/json/",
                                 "/<arg>"};

struct ModelPlace
{
    const char *prefix;
    const char *code;
    const char *country;
    const char *city;
};

// Addresses are matched by prefix; one outside all three gets each service's "no place" shape.
const ModelPlace modelPlaces[] = {
    {"203.0.113.", "DE", "Germany", "Frankfurt"},
    {"198.51.100.", "NL", "Netherlands", "Amsterdam"},
    {"192.0.2.", "SG", "Singapore", "Singapore"},
};

// The address in a geolocation request's path "/geoN/...".
QString geoAddress(const QString &path)
{
    QString rest = path.section(QLatin1Char('/'), 2);
    if (rest.startsWith(QLatin1String("v1/ip/geo/")) && rest.endsWith(QLatin1String(".json")))
        return rest.mid(10).chopped(5);
    return rest.section(QLatin1Char('/'), 0, 0);
}

// A bitwise CRC-32 as PNG chunks carry. `0u - (crc & 1u)` is all ones when the low bit is set and
// zero otherwise, selecting the polynomial without a branch.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The most significant byte comes first, as PNG integers are stored.
void appendBigEndian(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// The length counts only the data; the checksum covers the type and the data but not the length.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png += typed;
    appendBigEndian(png, crc32(typed));
}

} // namespace

// Matches names case-insensitively; the first match wins, and an absent header gives none.
std::optional<QByteArray> StandInRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Social sign-in issues tokens through issueToken into the same table. The site's password check
// reads m_passwords at call time, so it also accepts users registered later.
StandInServer::StandInServer(QObject *parent)
    : QObject(parent)
    , m_social(
          std::make_unique<StandInSocial>([this](const QString &user) { return issueToken(user); }))
    , m_site(std::make_unique<StandInSite>([this](const QString &user, const QString &password) {
        return m_passwords.contains(user) && m_passwords.value(user) == password;
    }))
    , m_accounts(std::make_unique<StandInAccounts>())
{
    for (const auto &[user, password] : m_accounts->logins())
        m_passwords.insert(user, password);
    // The preset token maps to "demo", so a client holding it is signed in without /login.
    m_tokens.insert(QString::fromLatin1(demoToken), QStringLiteral("demo"));
    auto route = [this](const QString &path, const QString &call) {
        m_server.route(
            path,
            [this, call](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                respondLater(call, request, std::move(responder));
            });
    };
    for (const char *call : calls)
        route(QString::fromLatin1(restNamespace) + QLatin1String(call), QLatin1String(call));
    // The echo call has its own path outside the REST namespace.
    route(QLatin1String(echo), QLatin1String(echo));

    // Service N uses geoRoutes[N-1]; e.g. service 3 answers at geo(3) + "/<arg>/json". The route's
    // argument is ignored, and the address is read again from the path.
    for (int service = 1; service <= 5; ++service) {
        const QString call = geo(service);
        m_server.route(call + QLatin1String(geoRoutes[service - 1]),
                       [this, call](const QString &, const QHttpServerRequest &request,
                                    QHttpServerResponder &&responder) {
                           respondLater(call, request, std::move(responder));
                       });
    }
    const std::pair<const char *, const char *> socialRoutes[] = {
        {StandInSocial::providersCall, "/providers"}, {StandInSocial::exchangeCall, "/exchange"}};
    for (const auto &[call, path] : socialRoutes) {
        const QString name = QLatin1String(call);
        m_server.route(
            QLatin1String(StandInSocial::socialNamespace) + QLatin1String(path),
            [this, name](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                respondLater(name, request, std::move(responder));
            });
    }
    // Flags go through respond directly, so a delay set for them has no effect.
    m_server.route(QLatin1String(flags) + QLatin1String("/w160/<arg>.png"),
                   [this](const QString &, const QHttpServerRequest &request) {
                       return respond(QLatin1String(flags), request);
                   });
    // Every other path is a page of the web site.
    m_server.setMissingHandler(
        [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            // Site pages also skip respondLater and answer at once.
            respond(QLatin1String(sitePages), request).write(std::move(responder));
        });
}

StandInServer::~StandInServer() = default;

QString StandInServer::issueToken(const QString &user)
{
    // The table's size makes the token differ; with only the demo token present, user "trial" gets
    // "token-trial-1".
    const QString token = QStringLiteral("token-%1-%2").arg(user).arg(m_tokens.size());
    m_tokens.insert(token, user);
    return token;
}

void StandInServer::expireSessions(const QString &user)
{
    // erase returns the next iterator. Every token of the user goes, the preset demo token too
    // when the user is "demo".
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it.value() == user)
            it = m_tokens.erase(it);
        else
            ++it;
    }
}

void StandInServer::setDelay(const QString &call, std::chrono::milliseconds delay)
{
    // One delay per call name; a later call replaces the earlier value.
    m_delays.insert(call, delay);
}

void StandInServer::respondLater(const QString &call, const QHttpServerRequest &request,
                                 QHttpServerResponder &&responder)
{
    // The reply is chosen at arrival, so the request is recorded and any queued reply consumed
    // before the delay starts.
    auto response = std::make_shared<QHttpServerResponse>(respond(call, request));
    const std::chrono::milliseconds delay = m_delays.value(call, std::chrono::milliseconds(0));
    // A zero or negative delay answers immediately.
    if (delay.count() <= 0) {
        response->write(std::move(responder));
        return;
    }
    // The route handler must not block the event loop: the answer goes out from a timer.
    auto waiting = std::make_shared<QHttpServerResponder>(std::move(responder));
    // The QPointer lets the timer see whether the socket is gone; a client that has disconnected
    // gets nothing.
    const QPointer<QTcpSocket> socket = waiting->socket();
    // The timer's context is the server, so no answer fires after it is destroyed.
    QTimer::singleShot(delay, this, [response, waiting, socket] {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            response->write(std::move(*waiting));
    });
}

// Each service answers in its own JSON shape; services 3 and 5 put the code under "country". For
// an unknown address, services 1 to 4 answer 200 with their marker and service 5 answers 404.
StandInReply StandInServer::geoModelReply(int service, const QString &address)
{
    const ModelPlace *place = nullptr;
    for (const ModelPlace &p : modelPlaces) {
        if (address.startsWith(QLatin1String(p.prefix)))
            place = &p;
    }
    const std::string ip = address.toStdString();
    if (!place) {
        switch (service) {
        case 1: return jsonReply(200, {{"ip", ip}});
        case 2:
            return jsonReply(200, {{"ip", ip}, {"success", false}, {"message", "Reserved range"}});
        case 3: return jsonReply(200, {{"ip", ip}, {"bogon", true}});
        case 4:
            return jsonReply(200, {{"ip", ip}, {"error", true}, {"reason", "Reserved IP Address"}});
        default: return jsonReply(404, {{"error", {{"code", 404}, {"message", "Not found"}}}});
        }
    }
    switch (service) {
    case 1:
        return jsonReply(200,
                         {{"ip", ip},
                          {"country_code", place->code},
                          {"country", place->country},
                          {"city", place->city}});
    case 2:
        return jsonReply(200,
                         {{"ip", ip},
                          {"success", true},
                          {"country", place->country},
                          {"country_code", place->code},
                          {"city", place->city}});
    case 3: return jsonReply(200, {{"ip", ip}, {"city", place->city}, {"country", place->code}});
    case 4:
        return jsonReply(200,
                         {{"ip", ip},
                          {"city", place->city},
                          {"country_code", place->code},
                          {"country_name", place->country}});
    default: return jsonReply(200, {{"ip", ip}, {"country", place->code}});
    }
}

QByteArray StandInServer::flagImage(const QString &code)
{
    constexpr int width = 160;
    constexpr int height = 96;
    // Fixed per code (qHash is seeded per process), so images compare across runs.
    quint32 seed = 2166136261u;
    for (const QChar c : code.toLower())
        seed = (seed ^ c.unicode()) * 16777619u;
    // Three colours from the seed, one per horizontal band.
    const std::array<quint32, 3> stripes{seed | 0x202020u, (seed >> 8) | 0x808080u,
                                         ~seed & 0xFFFFFFu};
    QByteArray pixels;
    // Each row is one filter byte plus 3 bytes per pixel: 96 × (1 + 480) = 46176 bytes.
    pixels.reserve(height * (1 + width * 3));
    for (int y = 0; y < height; ++y) {
        pixels.append('\0'); // no filter
        // y * 3 / 96 maps rows 0–31 to band 0, rows 32–63 to band 1 and rows 64–95 to band 2.
        const quint32 colour = stripes[size_t(y * 3 / height)];
        for (int x = 0; x < width; ++x) {
            pixels.append(char((colour >> 16) & 0xFF));
            pixels.append(char((colour >> 8) & 0xFF));
            pixels.append(char(colour & 0xFF));
        }
    }
    QByteArray header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", qCompress(pixels).mid(4)); // a zlib stream after Qt's length
    appendChunk(png, "IEND", QByteArray());
    return png;
}

bool StandInServer::listen(quint16 port)
{
    // Port 0 takes any free port, and serverPort gives the one bound. On failure nothing is bound
    // and m_port keeps its value.
    auto *tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        delete tcp;
        return false;
    }
    m_server.bind(tcp);
    m_port = tcp->serverPort();
    return true;
}

QString StandInServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void StandInServer::setReply(const QString &call, const StandInReply &reply)
{
    // The reply stays for every later request of the call until clearReplies or another setReply.
    m_scripted.insert(call, reply);
}

void StandInServer::queueReplies(const QString &call, const QList<StandInReply> &replies)
{
    // Queued replies are used in order, one per request, ahead of any scripted reply.
    m_queued[call] += replies;
}

void StandInServer::clearReplies()
{
    m_scripted.clear();
    m_queued.clear();
}

StandInReply StandInServer::echoReply(const QString &address)
{
    return jsonReply(200, {{"ip", address.toStdString()}});
}

QHttpServerResponse StandInServer::respond(const QString &call, const QHttpServerRequest &request)
{
    // Every request is recorded, including those answered from queues or scripts.
    StandInRequest received{methodName(request), request.url().path(), request.url().query(),
                            headersOf(request), request.body()};
    m_requests.append(received);

    // Looking the call up creates an empty queue when none exists.
    QList<StandInReply> &queued = m_queued[call];
    const StandInReply reply = !queued.isEmpty() ? queued.takeFirst()
        : m_scripted.contains(call)              ? m_scripted.value(call)
                                                 : modelReply(call, received);
    // A reply without a content type is built with an empty one, and the header is then removed so
    // the response carries none.
    QHttpServerResponse response(reply.contentType.value_or(QByteArray()), reply.body,
                                 static_cast<QHttpServerResponse::StatusCode>(reply.status));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QHttpHeaders headers = response.headers();
    if (!reply.contentType)
        headers.removeAll(QHttpHeaders::WellKnownHeader::ContentType);
    for (const auto &[name, value] : reply.headers)
        headers.append(name, value);
    response.setHeaders(std::move(headers));
#else
    if (!reply.contentType)
        response.clearHeader("Content-Type");
    for (const auto &[name, value] : reply.headers)
        response.addHeader(name, value);
#endif
    return response;
}

StandInReply StandInServer::modelReply(const QString &call, const StandInRequest &request)
{
    if (call == QLatin1String(echo))
        return echoReply(m_echoAddress);
    if (call == QLatin1String(sitePages))
        return m_site->page(request);
    for (int service = 1; service <= 5; ++service) {
        if (call == geo(service))
            return geoModelReply(service, geoAddress(request.path));
    }
    if (call == QLatin1String(flags)) {
        // Only two lower-case letters before ".png" match: "jp.png" gets an image and "JP.png"
        // gets 404.
        const QString name = request.path.section(QLatin1Char('/'), -1);
        static const QRegularExpression code(QStringLiteral("^([a-z]{2})\\.png$"));
        const auto match = code.match(name);
        if (!match.hasMatch())
            return StandInReply{404, QByteArray("text/plain"), "Not Found", {}};
        return StandInReply{200, QByteArray("image/png"), flagImage(match.captured(1)), {}};
    }
    if (StandInSocial::isSocialCall(call))
        return m_social->modelReply(call, request);
    // The body is parsed only after the calls that do not read JSON have been answered.
    const Json body = parsedBody(request);

    if (call == QLatin1String("/login")) {
        const QString user = member(body, "username");
        // An unknown user fails the check before any password comparison and gets 403.
        if (!m_passwords.contains(user) || m_passwords.value(user) != member(body, "password"))
            return jsonReply(403, {{"code", "invalid_login"}});
        return jsonReply(200, {{"token", issueToken(user).toStdString()}});
    }
    if (call == QLatin1String("/register")) {
        const QString user = member(body, "username");
        // Only the user name and password are checked. The new user's account comes into being on
        // its first account call.
        if (user.isEmpty() || member(body, "password").isEmpty())
            return jsonReply(400, {{"error", "Please fill in every field."}});
        if (m_passwords.contains(user))
            return jsonReply(400, {{"error", "That user name is already taken."}});
        m_passwords.insert(user, member(body, "password"));
        return jsonReply(200, {{"token", issueToken(user).toStdString()}});
    }

    // Everything else is an account call with the bearer token.
    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    // mid(7) skips "Bearer ". The prefix check on the raw header is case-sensitive.
    const QString token = QString::fromUtf8(authorization.mid(7)).trimmed();
    if (!authorization.startsWith("Bearer ") || !m_tokens.contains(token))
        return jsonReply(401, {{"code", "rest_forbidden"}});

    // The accounts model answers first; calls it leaves fall through to /web-link, /order-status
    // or a 404.
    if (auto answer = m_accounts->reply(call, m_tokens.value(token), body))
        return *answer;
    if (call == QLatin1String("/web-link")) {
        const QString url =
            m_site->handOffAddress(baseUrl(), m_tokens.value(token), member(body, "path"));
        return jsonReply(200, {{"url", url.toStdString()}});
    }
    if (call == QLatin1String("/order-status")) {
        std::optional<qint64> id;
        // The id is read only when the query starts with "id=": "id=42" gives 42, "id=x" gives 0,
        // and any other query gives none.
        if (request.query.startsWith(QLatin1String("id=")))
            id = request.query.mid(3).toLongLong();
        return m_site->orderStatus(m_tokens.value(token), id);
    }
    return jsonReply(404, {{"code", "rest_no_route"}});
}
