/*
 * Implements the REST client: each operation builds a JSON body or bearer headers, awaits
 * HttpClient, then checks the reply in a fixed order (session expiry, status, decoding, shape).
 * Refusals become ApiException carrying the service's "error" text or a fixed fallback. login,
 * registerAccount and socialLogin end by writing the returned token to the platform secure store
 * under "token". Every bearer call reads it back through requireToken first, so a signed-out user
 * gets a sessionExpired exception before any request goes out. The order, trial-offer and trial
 * calls share _json's check, while socialProviders turns every failure into an empty list.
 */
#include "api.h"

#include "endpoints.h"
#include "errors.h"
#include "platform_services.h"
#include "reply_decoder.h"
#include "social_sign_in.h"

#include <QJSEngine>

using namespace JsonRules;

namespace {

const QString tokenKey = QStringLiteral("token");
const QString loginFailed = QStringLiteral("Login failed. Check your username and password.");

// Plain concatenation onto the REST base: "/profiles" becomes restBase() + "/profiles", and a
// query string such as orderStatus's "?id=7" passes through unchanged.
QUrl endpoint(const QString &path)
{
    return QUrl(Endpoints::current().restBase() + path);
}

// Every member is sent as a JSON string; a repeated name keeps only its last value, because
// object[name] overwrites.
QByteArray body(std::initializer_list<std::pair<const char *, QString>> members)
{
    Json object = Json::object();
    for (const auto &[name, value] : members)
        object[name] = value.toStdString();
    return dump(object);
}

// Shared by every POST; bearerHeaders takes its list by value, so adding Authorization never
// alters this constant.
const HttpHeaders postHeaders{{"Content-Type", "application/json"}};

HttpHeaders bearerHeaders(const QString &token, HttpHeaders headers = {})
{
    headers.append({"Authorization", "Bearer " + token.toUtf8()});
    return headers;
}

// Every call with the bearer token starts here: no token means nothing is sent.
QCoro::Task<QString> requireToken()
{
    // An empty optional from the secure store means signed out; the exception sets sessionExpired
    // so screens treat it like an expired session.
    const std::optional<QString> token = co_await Api::token();
    if (!token)
        throw ApiException(QStringLiteral("Not signed in"), true);
    co_return *token;
}

void throwIfSessionExpired(const HttpReply &reply)
{
    // Both 401 and 403 count as expiry; callers run this before any other status or decode test,
    // so expiry wins over their generic messages.
    if (reply.status == 401 || reply.status == 403)
        throw ApiException(QStringLiteral("Session expired"), true);
}

// The reply as JSON, or none when it does not decode.
std::optional<Json> decodedOrNone(const HttpReply &reply)
{
    // Only DecodeError is turned into none, so a body that does not decode lets callers fall back
    // to their own message; other exceptions still propagate.
    try {
        return ReplyDecoder::json(reply.contentType, reply.body);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

// The text form of the reply's "error", else the fallback.
QString errorText(const std::optional<Json> &data, const QString &fallback)
{
    // The "error" member may be of any JSON type; textOf renders it. An undecodable reply or one
    // without "error" gives the fallback.
    const Json *error = data ? member(*data, "error") : nullptr;
    return error ? textOf(*error) : fallback;
}

// The text member `key` of a successful reply; none when the call was not a success.
// A 200 reply that is neither an object nor null has the wrong shape.
std::optional<QString> successMember(const HttpReply &reply, const std::optional<Json> &data,
                                     std::string_view key)
{
    // Non-200 or undecodable replies give none, so the caller throws its ApiException; a 200 whose
    // body is JSON null does too, while a 200 array or scalar throws DecodeError instead.
    if (reply.status != 200 || !data)
        return std::nullopt;
    if (!data->is_object()) {
        if (data->is_null())
            return std::nullopt;
        throw DecodeError("reply is " + std::string(data->type_name()) + ", expected an object");
    }
    return optionalStrictText(*data, key);
}

} // namespace

Api *Api::create(QQmlEngine *, QJSEngine *)
{
    // CppOwnership keeps QML's garbage collector from deleting the static instance that C++
    // callers also use.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

Api *Api::instance()
{
    // Created on first use and never deleted, so the pointer stays valid for the whole process.
    static Api *api = new Api;
    return api;
}

QCoro::Task<std::optional<QString>> Api::token()
{
    co_return co_await PlatformServices::secureStore().read(tokenKey);
}

QCoro::Task<> Api::login(QString username, QString password)
{
    // Built before the await: temporaries spanning a suspension trip up g++ 12.
    const QByteArray request = body({{"username", username.trimmed()}, {"password", password}});
    const HttpReply reply =
        co_await HttpClient::post(endpoint(QStringLiteral("/login")), postHeaders, request);
    // Any non-200 answer gives the same credentials message; unlike registerAccount, the service's
    // "error" text is not read.
    if (reply.status != 200)
        throw ApiException(loginFailed);
    // Past the status check, a body that does not decode or is not an object throws DecodeError
    // rather than ApiException.
    const Json data = ReplyDecoder::json(reply.contentType, reply.body);
    if (!data.is_object())
        throw DecodeError("login reply is " + std::string(data.type_name())
                          + ", expected an object");
    const std::optional<QString> token = optionalStrictText(data, "token");
    // A 200 object without a token is reported as failed credentials.
    if (!token)
        throw ApiException(loginFailed);
    // The token is stored only after every check passed; a failed store write propagates to the
    // caller.
    co_await PlatformServices::secureStore().write(tokenKey, *token);
}

QCoro::Task<> Api::registerAccount(QString username, QString email, QString password)
{
    const QByteArray request =
        body({{"username", username}, {"email", email}, {"password", password}});
    const HttpReply reply =
        co_await HttpClient::post(endpoint(QStringLiteral("/register")), postHeaders, request);
    const std::optional<Json> data = decodedOrNone(reply);
    // Success needs a 200 object carrying "token"; only then is anything stored.
    if (const auto token = successMember(reply, data, "token")) {
        co_await PlatformServices::secureStore().write(tokenKey, *token);
        co_return;
    }
    throw ApiException(errorText(data, QStringLiteral("Could not create account.")));
}

QCoro::Task<QList<Profile>> Api::profiles()
{
    const QString token = co_await requireToken();
    const HttpReply reply =
        co_await HttpClient::get(endpoint(QStringLiteral("/profiles")), bearerHeaders(token));
    throwIfSessionExpired(reply);
    if (reply.status != 200)
        throw ApiException(QStringLiteral("Could not load profiles."));

    // Three shapes are accepted: a bare array, an object whose "profiles" is an array, or an
    // object without "profiles", which yields an empty list. For example {} gives no profiles,
    // while {"profiles": 3} fails in typeError.
    const Json data = ReplyDecoder::json(reply.contentType, reply.body);
    Json array = Json::array();
    if (data.is_array()) {
        array = data;
    } else if (!data.is_object()) {
        throw DecodeError("profiles reply is " + std::string(data.type_name())
                          + ", expected an array or an object");
    } else if (const Json *listed = member(data, "profiles")) {
        if (!listed->is_array())
            typeError("member \"profiles\"", *listed, "an array");
        array = *listed;
    }

    QList<Profile> result;
    // One element that is not an object fails the whole load rather than being skipped.
    for (const Json &element : array) {
        if (!element.is_object())
            typeError("a profile", element, "an object");
        result.append(Profile::fromJson(element));
    }
    co_return result;
}

QCoro::Task<QString> Api::webLink(QString path)
{
    const QString token = co_await requireToken();
    const QByteArray request = body({{"path", path}});
    const HttpReply reply = co_await HttpClient::post(endpoint(QStringLiteral("/web-link")),
                                                      bearerHeaders(token, postHeaders), request);
    throwIfSessionExpired(reply);
    const std::optional<Json> data = decodedOrNone(reply);
    if (const auto url = successMember(reply, data, "url"))
        co_return *url;
    throw ApiException(errorText(data, QStringLiteral("Could not open page.")));
}

Json Api::_json(const HttpReply &reply, const QString &fallback)
{
    // The order matters: 401/403 become sessionExpired, 404 becomes notFound with the fallback
    // text (the service's own message is ignored), then only a decoded 200 object is returned. A
    // 200 array therefore throws ApiException here, where successMember would throw DecodeError.
    throwIfSessionExpired(reply);
    if (reply.status == 404)
        throw ApiException(fallback, false, true);
    const std::optional<Json> data = decodedOrNone(reply);
    if (reply.status == 200 && data && data->is_object())
        return *data;
    throw ApiException(errorText(data, fallback));
}

QCoro::Task<OrderStatus> Api::orderStatus(std::optional<qint64> id)
{
    const QString token = co_await requireToken();
    QString path = QStringLiteral("/order-status");
    // Without an id no query is added at all.
    if (id)
        path += QStringLiteral("?id=") + QString::number(*id);
    const HttpReply reply = co_await HttpClient::get(endpoint(path), bearerHeaders(token));
    co_return OrderStatus::fromJson(_json(reply, QStringLiteral("Could not check the order.")));
}

QCoro::Task<TrialOffer> Api::trialOffer()
{
    const QString token = co_await requireToken();
    const HttpReply reply = co_await HttpClient::get(endpoint(QStringLiteral("/trial-locations")),
                                                     bearerHeaders(token));
    co_return TrialOffer::fromJson(
        _json(reply, QStringLiteral("Could not load the trial locations.")));
}

QCoro::Task<QString> Api::startTrial(QString id)
{
    const QString token = co_await requireToken();
    const QByteArray request = body({{"server", id}});
    const HttpReply reply = co_await HttpClient::post(endpoint(QStringLiteral("/trial")),
                                                      bearerHeaders(token, postHeaders), request);
    const Json data = _json(reply, QStringLiteral("Could not start your trial. Please try again."));
    co_return text(data, "location", QString());
}

QCoro::Task<> Api::logout()
{
    // Signing out only removes the stored token; no request reaches the service.
    co_await PlatformServices::secureStore().remove(tokenKey);
}

QCoro::Task<QList<SocialProvider>> Api::socialProviders()
{
    QList<SocialProvider> providers;
    try {
        // Goes to the social base rather than the REST base, with no headers and no token, under
        // providerListLimit.
        const HttpReply reply = co_await HttpClient::get(
            QUrl(Endpoints::current().socialBase() + QStringLiteral("/providers")), {},
            SocialSignIn::providerListLimit);
        if (reply.status != 200)
            co_return providers;
        const Json data = ReplyDecoder::json(reply.contentType, reply.body);
        if (!data.is_object())
            co_return providers;
        const Json *listed = member(data, "providers");
        if (!listed || !listed->is_array())
            co_return providers;
        for (const Json &element : *listed) {
            if (!element.is_object())
                continue;
            SocialProvider provider = SocialProvider::fromJson(element);
            if (!provider.id.isEmpty() && provider.start.startsWith(QLatin1String("https://")))
                providers.append(std::move(provider));
        }
    } catch (const std::exception &) {
        // No list is no social sign-in: the screens simply show no buttons.
        providers.clear();
    }
    co_return providers;
}

QCoro::Task<bool> Api::socialLogin(SocialProvider provider)
{
    const QUrl start(SocialSignIn::startAddress(provider.start));
    QString returned;
    bool cancelled = false;
    try {
        returned = co_await PlatformServices::browserSignIn().authenticate(
            start, QString::fromLatin1(SocialSignIn::callbackScheme), SocialSignIn::flowOptions());
    } catch (const BrowserSignInCancelled &) {
        // Only a user cancellation becomes false; any other failure of the browser flow
        // propagates.
        cancelled = true;
    }
    if (cancelled)
        co_return false;

    const QHash<QString, QString> parameters = SocialSignIn::callbackParameters(returned);
    const QString error = parameters.value(QStringLiteral("error"));
    // An "error" parameter in the callback wins over a "code" that may also be present.
    if (!error.isEmpty())
        throw ApiException(error);
    const QString code = parameters.value(QStringLiteral("code"));
    if (code.isEmpty())
        throw ApiException(QStringLiteral("Sign-in did not finish. Please try again."));

    const QByteArray request = body({{"code", code}});
    const HttpReply reply = co_await HttpClient::post(
        QUrl(Endpoints::current().socialBase() + QStringLiteral("/exchange")), postHeaders,
        request);
    const std::optional<Json> data = decodedOrNone(reply);
    // Unlike registerAccount, a 200 reply that is not an object is not a DecodeError here; it
    // falls through to the ApiException.
    if (reply.status == 200 && data && data->is_object()) {
        if (const auto token = optionalStrictText(*data, "token")) {
            co_await PlatformServices::secureStore().write(tokenKey, *token);
            co_return true;
        }
    }
    throw ApiException(errorText(data, QStringLiteral("Sign-in failed. Please try again.")));
}

void Api::refreshProfiles()
{
    Api *api = instance();
    // Incrementing always yields a new value, so every call notifies, even several in a row.
    ++api->m_profilesChanged;
    emit api->profilesChangedChanged(api->m_profilesChanged);
}
