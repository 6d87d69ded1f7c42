#include "common/keychain_store.h"
#include "core/api.h"
#include "core/endpoints.h"
#include "core/errors.h"
#include "core/platform_services.h"
#include "standin/standin_server.h"
#include "support/await_task.h"
#include "support/broken_store.h"
#include "support/raw_service.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Marks a contentType cell meaning the scripted reply has no Content-Type header at all. script
// compares against it and passes std::nullopt instead, so it must differ from every real media
// type used in the rows.
const QByteArray noHeader = "<none>";
// The single message every refused login is expected to carry, whatever status or body caused it,
// as the loginFailures and everyStatusIsAnAnswer rows show.
const QString loginFailed = QStringLiteral("Login failed. Check your username and password.");

// What a call ended with, as one comparable line.
QString outcome(QCoro::Task<QString> call)
{
    // Runs the task to completion through awaitTask. A success becomes "ok: " plus whatever
    // describe produced, which is empty for calls with no result, so "ok: " alone is a valid
    // outcome.
    try {
        return QStringLiteral("ok: ") + awaitTask(std::move(call));
    } catch (const ApiException &e) {
        // Keeps the refusal text and appends markers for the sessionExpired and notFound flags, so
        // rows can tell a 401 or 403 from a 404 even when the messages match.
        return QStringLiteral("refused: ") + e.message()
            + (e.sessionExpired() ? QStringLiteral(" [session expired]") : QString())
            + (e.notFound() ? QStringLiteral(" [not found]") : QString());
    } catch (const TypeError &) {
        // The other kinds reduce to their name, so rows compare only the category and not the
        // exception text. An exception of any type not listed here escapes outcome and fails the
        // test.
        return QStringLiteral("type error");
    } catch (const DecodeError &) {
        return QStringLiteral("decode error");
    } catch (const StoreError &) {
        return QStringLiteral("store error");
    } catch (const NetworkError &) {
        return QStringLiteral("network error");
    }
}

// Awaits a task that has a result and renders it with show. Call sites must name T explicitly, as
// in describe<QList<Profile>>, because a std::function parameter cannot be deduced from a lambda
// or a plain function.
template<typename T>
QCoro::Task<QString> describe(QCoro::Task<T> task, std::function<QString(const T &)> show)
{
    co_return show(co_await task);
}

// Overload for calls without a result, such as login, register and logout. Success renders as an
// empty string, so outcome shows just "ok: ".
QCoro::Task<QString> describe(QCoro::Task<> task)
{
    co_await task;
    co_return QString();
}

QString profileLine(const Profile &p)
{
    // Renders a profile as id, name and geo code, for example "101 Frankfurt-1 DE", with "-" when
    // the profile has no geo. The two-argument arg fills %2 and %3 in one pass, so a name
    // containing a percent marker is not substituted again.
    return QStringLiteral("%1 %2 %3").arg(p.id).arg(p.name, p.geo ? p.geo->code : "-");
}

// Joins the profiles in the order the call returned them. An empty list gives an empty string,
// which is why the rows for replies without profiles expect exactly "ok: ".
QString profilesText(const QList<Profile> &list)
{
    QStringList lines;
    for (const Profile &p : list)
        lines << profileLine(p);
    return lines.join(QStringLiteral("; "));
}

// One value per Api call under test. invoke and pathOf must each handle every value, and
// Q_DECLARE_METATYPE below lets rows carry a Call in a QFETCH column.
enum class Call { Login, Register, Profiles, WebLink, OrderStatus, TrialOffer, StartTrial };

// Starts the Api call with fixed arguments that the request checks depend on: login as demo/pw,
// webLink for "/nodes/", orderStatus for id 7 and startTrial for "fra". Each branch wraps its call
// in describe, so every case yields the same Task<QString>.
QCoro::Task<QString> invoke(Call call)
{
    switch (call) {
    case Call::Login: return describe(Api::login(QStringLiteral("demo"), QStringLiteral("pw")));
    case Call::Register:
        return describe(
            Api::registerAccount(QStringLiteral("u"), QStringLiteral("e@x"), QStringLiteral("pw")));
    case Call::Profiles: return describe<QList<Profile>>(Api::profiles(), profilesText);
    case Call::WebLink:
        return describe<QString>(Api::webLink(QStringLiteral("/nodes/")),
                                 [](const QString &url) { return url; });
    case Call::OrderStatus:
        return describe<OrderStatus>(Api::orderStatus(7), [](const OrderStatus &o) {
            return QStringLiteral("%1 %2 %3 %4").arg(o.id).arg(o.number).arg(o.paid).arg(o.total);
        });
    case Call::TrialOffer:
        return describe<TrialOffer>(Api::trialOffer(), [](const TrialOffer &t) {
            return QStringLiteral("%1 locations, %2 days").arg(t.locations.size()).arg(t.days);
        });
    case Call::StartTrial:
        return describe<QString>(Api::startTrial(QStringLiteral("fra")),
                                 [](const QString &place) { return place; });
    }
    // Every enum value returns above; this covers only values outside the enum.
    Q_UNREACHABLE();
}

const char *pathOf(Call call)
{
    switch (call) {
    case Call::Login: return "/login";
    case Call::Register: return "/register";
    case Call::Profiles: return "/profiles";
    case Call::WebLink: return "/web-link";
    case Call::OrderStatus: return "/order-status";
    case Call::TrialOffer: return "/trial-locations";
    case Call::StartTrial: return "/trial";
    }
    Q_UNREACHABLE();
}

} // namespace

// Lets QTest::addColumn<Call> and QFETCH(Call, ...) carry Call values in the data-driven tests.
Q_DECLARE_METATYPE(Call)

class TestApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // The keyring as the test found it: a Mirask started later must find no sign-in.
    void cleanupTestCase() { setToken(std::nullopt); }

    void loginSendsTrimmedNameAndStoresToken();
    void loginFailures_data();
    void loginFailures();
    void registerSendsMembersUnchanged();
    void registerFailures_data();
    void registerFailures();
    void bearerCallsWithoutTokenSendNothing_data();
    void bearerCallsWithoutTokenSendNothing();
    void bearerHeaderCarriesStoredToken();
    void emptyTokenIsSentAndServiceDecides();
    void profilesReplies_data();
    void profilesReplies();
    void webLinkReplies_data();
    void webLinkReplies();
    void sharedReplyCheck_data();
    void sharedReplyCheck();
    void orderStatusQuery_data();
    void orderStatusQuery();
    void startTrialSendsServerAndReadsLocation_data();
    void startTrialSendsServerAndReadsLocation();
    void trialOfferFromModel();
    void logoutDeletesToken();
    void refreshProfilesNotifiesAtOnce();
    void storeFailureIsPlainError();
    void unreachableServiceIsNetworkError();
    void credentialsNeverFollowRedirectToAnotherOrigin_data();
    void credentialsNeverFollowRedirectToAnotherOrigin();
    void everyStatusIsAnAnswer_data();
    void everyStatusIsAnAnswer();
    void cutOrGarbledReplies_data();
    void cutOrGarbledReplies();
    void silentServiceKeepsLoopRunning();

private:
    // Scripts the reply for one short path. A contentType equal to noHeader sends no Content-Type
    // header.
    void script(const char *call, int status, const QByteArray &contentType,
                const QByteArray &body);
    void setToken(const std::optional<QString> &token);
    std::optional<QString> storedToken();
    // Aborts the whole run through qFatal unless exactly one request was recorded.
    const StandInRequest &onlyRequest();

    StandInServer server;
    // init installs this one store as the secure store before each test, so a test that swaps in
    // BrokenStore does not affect the next.
    std::shared_ptr<KeychainStore> keychain = std::make_shared<KeychainStore>();
};

void TestApi::initTestCase()
{
    QVERIFY(server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
}

void TestApi::init()
{
    // Reinstalls the keychain first, because storeFailureIsPlainError replaces the secure store
    // with a BrokenStore. Clearing the replies and requests means onlyRequest sees only the
    // current test's traffic, and every test starts signed out.
    PlatformServices::setSecureStore(keychain);
    server.clearReplies();
    server.clearRequests();
    setToken(std::nullopt);
}

void TestApi::script(const char *call, int status, const QByteArray &contentType,
                     const QByteArray &body)
{
    // A scripted reply stays in place until init clears it. The last member, extra headers, stays
    // empty here; only the redirect test fills it, by calling setReply directly.
    server.setReply(QString::fromLatin1(call),
                    StandInReply{status,
                                 contentType == noHeader ? std::nullopt
                                                         : std::optional<QByteArray>(contentType),
                                 body,
                                 {}});
}

void TestApi::setToken(const std::optional<QString> &token)
{
    // Writes or removes the "token" entry directly on the keychain, bypassing Api. storedToken
    // reads it back through Api::token, and bearer calls send what is written here, so both sides
    // use the same entry.
    if (token)
        awaitTask(keychain->write(QStringLiteral("token"), *token));
    else
        awaitTask(keychain->remove(QStringLiteral("token")));
}

std::optional<QString> TestApi::storedToken()
{
    // std::nullopt means no token entry. An empty string is a stored, empty token, which
    // emptyTokenIsSentAndServiceDecides treats as signed in.
    return awaitTask(Api::token());
}

const StandInRequest &TestApi::onlyRequest()
{
    const auto &requests = server.requests();
    // Uses qFatal rather than a QVERIFY because the function returns a reference and cannot return
    // early; the message reports the actual count.
    if (requests.size() != 1)
        qFatal("expected one request, got %lld", qlonglong(requests.size()));
    return requests.first();
}

// The name loses its surrounding white space, including the tab, while the password is sent
// exactly as typed. The old token is replaced, and the login request carries no Authorization
// header even though a token was stored.
void TestApi::loginSendsTrimmedNameAndStoresToken()
{
    setToken(QStringLiteral("old"));
    script("/login", 200, "application/json", R"({"token":"fresh"})");
    awaitTask(Api::login(QStringLiteral("  demo \t"), QStringLiteral(" p w ")));

    const StandInRequest &request = onlyRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/wp-json/pev/v1/login"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Authorization"), std::nullopt);
    // The expected bytes fix the member order as username then password, so a change in how the
    // body is built shows up here.
    QCOMPARE(request.body, QByteArray(R"({"username":"demo","password":" p w "})"));
    QCOMPARE(storedToken(), QStringLiteral("fresh"));
}

// Every failing status, even a 403 whose body holds a token, gives the single loginFailed message,
// and so does a 200 whose token is missing or null. Only bodies of the wrong shape give other
// errors. A token that is not a string is a type error. A body that is not a JSON object, has
// malformed UTF-8 or has a Content-Type that cannot be used is a decode error.
void TestApi::loginFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QString refused = QStringLiteral("refused: ") + loginFailed;
    QTest::newRow("403") << 403 << QByteArray("application/json") << QByteArray(R"({"token":"x"})")
                         << refused;
    QTest::newRow("500") << 500 << QByteArray("text/html") << QByteArray("oops") << refused;
    QTest::newRow("404") << 404 << QByteArray("application/json") << QByteArray("{}") << refused;
    QTest::newRow("token missing")
        << 200 << QByteArray("application/json") << QByteArray("{}") << refused;
    QTest::newRow("token null") << 200 << QByteArray("application/json")
                                << QByteArray(R"({"token":null})") << refused;
    QTest::newRow("token a number") << 200 << QByteArray("application/json")
                                    << QByteArray(R"({"token":5})") << QStringLiteral("type error");
    QTest::newRow("not JSON") << 200 << QByteArray("text/html") << QByteArray("<html>")
                              << QStringLiteral("decode error");
    QTest::newRow("array") << 200 << QByteArray("application/json") << QByteArray("[1]")
                           << QStringLiteral("decode error");
    QTest::newRow("null") << 200 << QByteArray("application/json") << QByteArray("null")
                          << QStringLiteral("decode error");
    QTest::newRow("malformed UTF-8")
        << 200 << QByteArray("application/json") << QByteArray("{\"token\":\"\xC3\x28\"}")
        << QStringLiteral("decode error");
    // A Content-Type with an empty subtype makes even a valid JSON body fail to decode.
    QTest::newRow("bad Content-Type")
        << 200 << QByteArray("application/") << QByteArray(R"({"token":"x"})")
        << QStringLiteral("decode error");
}

void TestApi::loginFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    // A stored token that a failed login must leave untouched. The final check shows that no
    // failure path clears or overwrites it.
    setToken(QStringLiteral("kept"));
    script("/login", status, contentType, body);
    QCOMPARE(outcome(invoke(Call::Login)), expected);
    QCOMPARE(storedToken(), QStringLiteral("kept"));
}

void TestApi::registerSendsMembersUnchanged()
{
    // The reply's Content-Type has a charset parameter and still decodes. Unlike the login name,
    // the register members are not trimmed, and the quote in the password is escaped in the JSON
    // body.
    script("/register", 200, "application/json; charset=utf-8", R"({"token":"new"})");
    awaitTask(Api::registerAccount(QStringLiteral(" Ann "), QStringLiteral(" ann@example.com "),
                                   QStringLiteral("s\"cret")));
    const StandInRequest &request = onlyRequest();
    QCOMPARE(request.path, QStringLiteral("/wp-json/pev/v1/register"));
    // The request's own Content-Type has no charset parameter, whatever the reply used.
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(
        request.body,
        QByteArray(R"({"username":" Ann ","email":" ann@example.com ","password":"s\"cret"})"));
    QCOMPARE(storedToken(), QStringLiteral("new"));
}

// The value of an "error" member becomes the message on any status, numbers included, and even on
// a 200 without a token. Otherwise the fallback applies, including a 201 that carries a token, so
// only a 200 with a string token counts as success. On a 200, a top-level array is a decode error,
// while non-JSON or null falls back.
void TestApi::registerFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QString fallback = QStringLiteral("refused: Could not create account.");
    QTest::newRow("error text") << 400 << QByteArray("application/json")
                                << QByteArray(R"({"error":"That name is taken."})")
                                << QStringLiteral("refused: That name is taken.");
    QTest::newRow("error number") << 500 << QByteArray("application/json")
                                  << QByteArray(R"({"error":42})") << QStringLiteral("refused: 42");
    QTest::newRow("error null") << 500 << QByteArray("application/json")
                                << QByteArray(R"({"error":null})") << fallback;
    QTest::newRow("200 not JSON") << 200 << QByteArray("text/html") << QByteArray("<html>")
                                  << fallback;
    QTest::newRow("200 null") << 200 << QByteArray("application/json") << QByteArray("null")
                              << fallback;
    QTest::newRow("200 without token")
        << 200 << QByteArray("application/json") << QByteArray(R"({"ok":true})") << fallback;
    QTest::newRow("200 error beside no token")
        << 200 << QByteArray("application/json") << QByteArray(R"({"error":"Try later"})")
        << QStringLiteral("refused: Try later");
    QTest::newRow("200 array") << 200 << QByteArray("application/json") << QByteArray("[1]")
                               << QStringLiteral("decode error");
    QTest::newRow("200 token a number")
        << 200 << QByteArray("application/json") << QByteArray(R"({"token":1})")
        << QStringLiteral("type error");
    QTest::newRow("token on 201") << 201 << QByteArray("application/json")
                                  << QByteArray(R"({"token":"t"})") << fallback;
}

void TestApi::registerFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    script("/register", status, contentType, body);
    QCOMPARE(outcome(invoke(Call::Register)), expected);
    // init cleared the token, so std::nullopt here shows that no failed registration wrote one.
    QCOMPARE(storedToken(), std::nullopt);
}

// The calls that need a bearer token, as opposed to login and register.
void TestApi::bearerCallsWithoutTokenSendNothing_data()
{
    QTest::addColumn<Call>("call");
    QTest::newRow("profiles") << Call::Profiles;
    QTest::newRow("webLink") << Call::WebLink;
    QTest::newRow("orderStatus") << Call::OrderStatus;
    QTest::newRow("trialOffer") << Call::TrialOffer;
    QTest::newRow("startTrial") << Call::StartTrial;
}

void TestApi::bearerCallsWithoutTokenSendNothing()
{
    QFETCH(Call, call);
    // Without a stored token, each bearer call refuses locally with the session-expired flag, and
    // the request count of zero shows that nothing reached the network.
    QCOMPARE(outcome(invoke(call)), QStringLiteral("refused: Not signed in [session expired]"));
    QCOMPARE(server.requests().size(), 0);
}

void TestApi::bearerHeaderCarriesStoredToken()
{
    setToken(QString::fromLatin1(StandInServer::demoToken));
    QCOMPARE(outcome(invoke(Call::Profiles)),
             QStringLiteral("ok: 101 Frankfurt-1 DE; 102 Amsterdam-Trial NL; 103 Singapore-1 SG; "
                            "104 Warsaw-1 PL"));
    const StandInRequest &request = onlyRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QStringLiteral("/wp-json/pev/v1/profiles"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer demo-token"));
    QVERIFY(request.body.isEmpty());
}

void TestApi::emptyTokenIsSentAndServiceDecides()
{
    setToken(QString());
    QCOMPARE(outcome(invoke(Call::Profiles)),
             QStringLiteral("refused: Session expired [session expired]"));
    // Trailing white space of a header value is not significant on the wire.
    QCOMPARE(onlyRequest().header("Authorization").value_or("<missing>").trimmed(),
             QByteArray("Bearer"));
}

void TestApi::profilesReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // The reply may be a bare array or an object with a profiles member. A missing or null member
    // gives an empty list, and any wrong type inside gives a type error. Ids may come as text, a
    // missing name becomes "Profile", country codes are upper-cased, and the order is kept.
    const QByteArray json = "application/json";
    const QString cannot = QStringLiteral("refused: Could not load profiles.");
    QTest::newRow("bare array, order kept")
        << 200 << json
        << QByteArray(R"([{"id":2,"name":"B"},{"id":"1","name":"A","country_code":"fr"}])")
        << QStringLiteral("ok: 2 B -; 1 A FR");
    QTest::newRow("object with profiles") << 200 << json << QByteArray(R"({"profiles":[{"id":3}]})")
                                          << QStringLiteral("ok: 3 Profile -");
    QTest::newRow("object without profiles")
        << 200 << json << QByteArray(R"({"other":1})") << QStringLiteral("ok: ");
    QTest::newRow("profiles null")
        << 200 << json << QByteArray(R"({"profiles":null})") << QStringLiteral("ok: ");
    QTest::newRow("profiles an object")
        << 200 << json << QByteArray(R"({"profiles":{}})") << QStringLiteral("type error");
    QTest::newRow("element a number")
        << 200 << json << QByteArray(R"([{"id":1},7])") << QStringLiteral("type error");
    QTest::newRow("name a number")
        << 200 << json << QByteArray(R"([{"name":7}])") << QStringLiteral("type error");
    // A top-level JSON string is neither an array nor an object, so it is a decode error, unlike a
    // member of the wrong type.
    QTest::newRow("text reply") << 200 << json << QByteArray(R"("profiles")")
                                << QStringLiteral("decode error");
    QTest::newRow("not JSON") << 200 << QByteArray("text/html") << QByteArray("<html>")
                              << QStringLiteral("decode error");
    QTest::newRow("malformed UTF-8")
        << 200 << json << QByteArray("[{\"name\":\"\xFF\"}]") << QStringLiteral("decode error");
    // A member the record reads as text, nested far deeper than any real reply, or not.
    const auto deepId = [](int depth) {
        // Builds [{"id":[[...]],"name":"Deep"}] with depth opening and closing brackets. The
        // 100,000-deep body must end as a decode error, while 100 levels still parse and the
        // profile shows id 0.
        return "[{\"id\":" + QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth)
            + ",\"name\":\"Deep\"}]";
    };
    QTest::newRow("member nested 100,000 deep")
        << 200 << json << deepId(100'000) << QStringLiteral("decode error");
    QTest::newRow("member nested 100 deep")
        << 200 << json << deepId(100) << QStringLiteral("ok: 0 Deep -");
    // When no charset is named, or no Content-Type is given, each byte is read as one Latin-1
    // character. With charset="UTF-8", quotes included, the two-byte sequence gives the same name.
    // With application/json, malformed UTF-8 is a decode error.
    QTest::newRow("Latin-1 without charset")
        << 200 << QByteArray("text/plain") << QByteArray("[{\"id\":1,\"name\":\"Z\xFCrich\"}]")
        << QStringLiteral("ok: 1 Z\u00FCrich -");
    QTest::newRow("no Content-Type")
        << 200 << noHeader << QByteArray("[{\"id\":1,\"name\":\"Z\xFCrich\"}]")
        << QStringLiteral("ok: 1 Z\u00FCrich -");
    QTest::newRow("UTF-8 by charset") << 200 << QByteArray("text/plain; charset=\"UTF-8\"")
                                      << QByteArray("[{\"id\":1,\"name\":\"Z\xC3\xBCrich\"}]")
                                      << QStringLiteral("ok: 1 Z\u00FCrich -");
    // 401 and 403 mean an expired session whatever the body. 404 and 500 fall back to the profiles
    // message; a 404 error member is ignored and no not-found flag is set.
    QTest::newRow("401") << 401 << json << QByteArray("[]")
                         << QStringLiteral("refused: Session expired [session expired]");
    QTest::newRow("403") << 403 << json << QByteArray("{}")
                         << QStringLiteral("refused: Session expired [session expired]");
    QTest::newRow("404") << 404 << json << QByteArray(R"({"error":"gone"})") << cannot;
    QTest::newRow("500") << 500 << json << QByteArray("[]") << cannot;
}

void TestApi::profilesReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    // A scripted reply is returned whatever token arrives, so any non-empty token lets the call go
    // out.
    setToken(QStringLiteral("t"));
    script("/profiles", status, contentType, body);
    QCOMPARE(outcome(invoke(Call::Profiles)), expected);
}

void TestApi::webLinkReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // Unlike profiles, webLink shows the error member's text on a 404 and reports the error when
    // the url is null. On a 200, a body that is not JSON falls back to the message, while a
    // top-level array is a decode error.
    const QString cannot = QStringLiteral("refused: Could not open page.");
    QTest::newRow("address") << 200
                             << QByteArray(R"({"url":"https://site/nodes/?pev_app_login=x"})")
                             << QStringLiteral("ok: https://site/nodes/?pev_app_login=x");
    QTest::newRow("no address") << 200 << QByteArray("{}") << cannot;
    QTest::newRow("address null, error given")
        << 200 << QByteArray(R"({"url":null,"error":"Not yours"})")
        << QStringLiteral("refused: Not yours");
    QTest::newRow("address a number")
        << 200 << QByteArray(R"({"url":1})") << QStringLiteral("type error");
    QTest::newRow("200 not JSON") << 200 << QByteArray("<html>") << cannot;
    QTest::newRow("200 array") << 200 << QByteArray("[]") << QStringLiteral("decode error");
    QTest::newRow("401") << 401 << QByteArray("{}")
                         << QStringLiteral("refused: Session expired [session expired]");
    QTest::newRow("403") << 403 << QByteArray("{}")
                         << QStringLiteral("refused: Session expired [session expired]");
    QTest::newRow("404") << 404 << QByteArray("{}") << cannot;
    QTest::newRow("404 with error") << 404 << QByteArray(R"({"error":"No such page"})")
                                    << QStringLiteral("refused: No such page");
    QTest::newRow("500 error number")
        << 500 << QByteArray(R"({"error":7})") << QStringLiteral("refused: 7");
}

void TestApi::webLinkReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    setToken(QStringLiteral("t"));
    // Every row sends application/json; only the status and the body vary.
    script("/web-link", status, "application/json", body);
    QCOMPARE(outcome(invoke(Call::WebLink)), expected);
    const StandInRequest &request = onlyRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer t"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The path passed by invoke goes out as the only member of a JSON body, on a POST with the
    // bearer header.
    QCOMPARE(request.body, QByteArray(R"({"path":"/nodes/"})"));
}

// Runs one set of rows through orderStatus, trialOffer and startTrial, which share a reply check.
// 401 and 403 mean an expired session. 404 gives the call's fallback with the not-found flag and
// ignores any error member. Other statuses show an error member's text or number. A 200 body that
// is not a JSON object, or is not valid UTF-8, falls back rather than failing to decode.
void TestApi::sharedReplyCheck_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray json = "application/json";
    // Per call: its Call value, the row-name prefix, its fallback message and what the shared 200
    // body renders as.
    const struct
    {
        Call call;
        const char *name;
        QString fallback;
        QString success;
    } calls[] = {
        {Call::OrderStatus, "order", QStringLiteral("Could not check the order."),
         QStringLiteral("ok: 7 A-7 1 12.0")},
        {Call::TrialOffer, "offer", QStringLiteral("Could not load the trial locations."),
         QStringLiteral("ok: 0 locations, 3 days")},
        {Call::StartTrial, "trial", QStringLiteral("Could not start your trial. Please try again."),
         QStringLiteral("ok: ")},
    };
    // The same 200 object reads differently per call. orderStatus fills every field. trialOffer
    // finds no locations yet still shows 3 days without a days member. startTrial finds no
    // location and yields empty text.
    for (const auto &c : calls) {
        const QString refused = QStringLiteral("refused: ") + c.fallback;
        // addRow builds row names such as "order 404" from the prefix and the case; each row's
        // values are streamed into the reference it returns.
        auto row = [&](const char *what) -> QTestData & {
            return QTest::addRow("%s %s", c.name, what);
        };
        row("200 object") << c.call << 200 << json
                          << QByteArray(R"({"id":7,"number":"A-7","paid":true,"total":12.0})")
                          << c.success;
        row("401") << c.call << 401 << json << QByteArray("{}")
                   << QStringLiteral("refused: Session expired [session expired]");
        row("403") << c.call << 403 << json << QByteArray("{}")
                   << QStringLiteral("refused: Session expired [session expired]");
        row("404") << c.call << 404 << json << QByteArray(R"({"error":"ignored"})")
                   << refused + QStringLiteral(" [not found]");
        row("404 not JSON") << c.call << 404 << QByteArray("text/html") << QByteArray("<html>")
                            << refused + QStringLiteral(" [not found]");
        row("500 error text") << c.call << 500 << json << QByteArray(R"({"error":"Busy"})")
                              << QStringLiteral("refused: Busy");
        row("500 error number") << c.call << 500 << json << QByteArray(R"({"error":3})")
                                << QStringLiteral("refused: 3");
        row("500 error null") << c.call << 500 << json << QByteArray(R"({"error":null})")
                              << refused;
        row("200 not JSON") << c.call << 200 << QByteArray("text/html") << QByteArray("<html>")
                            << refused;
        row("200 array") << c.call << 200 << json << QByteArray("[]") << refused;
        row("200 malformed UTF-8")
            << c.call << 200 << json << QByteArray("{\"a\":\"\xC0\"}") << refused;
    }
    // Type checks beyond the shared rows: a locations member that is an object, or an order id
    // given as text, is a type error, although profiles accept ids given as text.
    QTest::newRow("offer locations an object")
        << Call::TrialOffer << 200 << json << QByteArray(R"({"locations":{}})")
        << QStringLiteral("type error");
    QTest::newRow("order id a text") << Call::OrderStatus << 200 << json
                                     << QByteArray(R"({"id":"7"})") << QStringLiteral("type error");
}

void TestApi::sharedReplyCheck()
{
    QFETCH(Call, call);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    setToken(QStringLiteral("t"));
    // pathOf gives the short path the reply is scripted under, so one row table serves all three
    // calls.
    script(pathOf(call), status, contentType, body);
    QCOMPARE(outcome(invoke(call)), expected);
    QCOMPARE(onlyRequest().header("Authorization"), QByteArray("Bearer t"));
}

// With no id the request carries no query at all. An id of 0 is still sent, so whether an id is
// present, not its value, decides the query.
void TestApi::orderStatusQuery_data()
{
    QTest::addColumn<std::optional<qint64>>("id");
    QTest::addColumn<QString>("query");
    QTest::newRow("no id") << std::optional<qint64>() << QString();
    QTest::newRow("id 0") << std::optional<qint64>(0) << QStringLiteral("id=0");
    QTest::newRow("id 1234") << std::optional<qint64>(1234) << QStringLiteral("id=1234");
}

void TestApi::orderStatusQuery()
{
    QFETCH(std::optional<qint64>, id);
    QFETCH(QString, query);

    setToken(QString::fromLatin1(StandInServer::demoToken));
    const OrderStatus order = awaitTask(Api::orderStatus(id));
    const StandInRequest &request = onlyRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QStringLiteral("/wp-json/pev/v1/order-status"));
    QCOMPARE(request.query, query);
    QCOMPARE(order.id, id.value_or(1001));
}

void TestApi::startTrialSendsServerAndReadsLocation_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // A missing or null location reads as empty text, and a numeric one becomes its digits instead
    // of a type error.
    QTest::newRow("location") << QByteArray(R"({"location":"Frankfurt"})")
                              << QStringLiteral("ok: Frankfurt");
    QTest::newRow("no location") << QByteArray("{}") << QStringLiteral("ok: ");
    QTest::newRow("location null") << QByteArray(R"({"location":null})") << QStringLiteral("ok: ");
    QTest::newRow("location a number")
        << QByteArray(R"({"location":12})") << QStringLiteral("ok: 12");
}

void TestApi::startTrialSendsServerAndReadsLocation()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    setToken(QStringLiteral("t"));
    script("/trial", 200, "application/json", body);
    QCOMPARE(outcome(invoke(Call::StartTrial)), expected);
    const StandInRequest &request = onlyRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    // The server id passed by invoke is sent as the only "server" member.
    QCOMPARE(request.body, QByteArray(R"({"server":"fra"})"));
}

void TestApi::trialOfferFromModel()
{
    setToken(QString::fromLatin1(StandInServer::demoToken));
    const TrialOffer offer = awaitTask(Api::trialOffer());
    QCOMPARE(offer.locations.size(), 5);
    QCOMPARE(offer.locations[0].id, QStringLiteral("fra"));
    QVERIFY(offer.locations[0].geo.has_value());
    QVERIFY(!offer.locations[1].geo.has_value());
    // The call named trialOffer requests the trial-locations path.
    QCOMPARE(onlyRequest().path, QStringLiteral("/wp-json/pev/v1/trial-locations"));
}

void TestApi::logoutDeletesToken()
{
    setToken(QStringLiteral("t"));
    // Logout only removes the stored token and sends no request, as the count of zero at the end
    // shows.
    awaitTask(Api::logout());
    QCOMPARE(storedToken(), std::nullopt);
    awaitTask(Api::logout()); // signed out already: still fine
    QCOMPARE(server.requests().size(), 0);
}

void TestApi::refreshProfilesNotifiesAtOnce()
{
    Api *api = Api::instance();
    // Api is one shared instance whose counter persists across tests, so the expectations are
    // relative to the value read here.
    const int before = api->profilesChanged();
    QList<int> heard;
    const auto connection =
        connect(api, &Api::profilesChangedChanged, this, [&](int value) { heard << value; });
    // Each refresh raises the counter by one and emits the change signal synchronously, so the
    // check below needs no turn of the event loop.
    Api::refreshProfiles();
    QCOMPARE(heard, QList<int>{before + 1}); // before the call returned
    Api::refreshProfiles();
    // Disconnecting here keeps the signal from writing into heard, a local captured by reference,
    // after the test returns.
    disconnect(connection);
    QCOMPARE(heard, (QList<int>{before + 1, before + 2}));
    QCOMPARE(api->profilesChanged(), before + 2);
}

void TestApi::storeFailureIsPlainError()
{
    // With a store whose operations fail, a bearer call ends before sending anything, a login ends
    // in a store error even when its reply holds a token, and logout ends the same way. Each
    // surfaces as StoreError, not as an ApiException.
    PlatformServices::setSecureStore(std::make_shared<BrokenStore>());
    QCOMPARE(outcome(invoke(Call::Profiles)), QStringLiteral("store error"));
    QCOMPARE(server.requests().size(), 0);
    script("/login", 200, "application/json", R"({"token":"x"})");
    QCOMPARE(outcome(invoke(Call::Login)), QStringLiteral("store error"));
    // logout has no Call value, so it is wrapped in describe directly.
    QCOMPARE(outcome(describe(Api::logout())), QStringLiteral("store error"));
}

void TestApi::unreachableServiceIsNetworkError()
{
    QTcpServer closed;
    // Binds a local port and closes it again, which gives an address where nothing listens.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    Endpoints::overrideForTests(
        Endpoints::standIn(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    const QString result = outcome(invoke(Call::Login));
    // Endpoints is restored before comparing, since a failed QCOMPARE returns from the test and
    // would leave later tests aimed at the closed port.
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    QCOMPARE(result, QStringLiteral("network error"));
}

// Covers both kinds of credential, a stored bearer token and a password in the body, and redirect
// statuses including 307 and 308, which by HTTP rules keep the method and the body.
void TestApi::credentialsNeverFollowRedirectToAnotherOrigin_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("status");
    QTest::newRow("token, 302") << Call::Profiles << 302;
    QTest::newRow("token, 307") << Call::OrderStatus << 307;
    QTest::newRow("password, 307") << Call::Login << 307;
    QTest::newRow("password, 308") << Call::Register << 308;
}

void TestApi::credentialsNeverFollowRedirectToAnotherOrigin()
{
    QFETCH(Call, call);
    QFETCH(int, status);

    StandInServer elsewhere;
    QVERIFY(elsewhere.listen());
    setToken(QString::fromLatin1(StandInServer::demoToken));
    // Calls setReply directly because script cannot add headers. The reply has only a status and a
    // Location pointing at the same full path on the second server.
    server.setReply(
        QString::fromLatin1(pathOf(call)),
        StandInReply{
            status,
            std::nullopt,
            {},
            {{"Location", (elsewhere.baseUrl() + "/wp-json/pev/v1" + pathOf(call)).toUtf8()}}});
    // The call must end as a network error, and the second server must record nothing, so neither
    // the token nor the password leaves the first origin.
    QCOMPARE(outcome(invoke(call)), QStringLiteral("network error"));
    QCOMPARE(elsewhere.requests().size(), 0);
}

void TestApi::everyStatusIsAnAnswer_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");

    // Qt gives some statuses error codes of their own (407 a proxy error, 401 an
    // authentication error): the call's own message still applies.
    const QString profiles = QStringLiteral("refused: Could not load profiles.");
    // Statuses that have no special meaning to the API, such as 405, 429 and 503, also give the
    // profiles fallback.
    QTest::newRow("profiles 407") << Call::Profiles << 407 << profiles;
    QTest::newRow("profiles 405") << Call::Profiles << 405 << profiles;
    QTest::newRow("profiles 429") << Call::Profiles << 429 << profiles;
    QTest::newRow("profiles 503") << Call::Profiles << 503 << profiles;
    QTest::newRow("login 407") << Call::Login << 407 << QStringLiteral("refused: ") + loginFailed;
    // For login, a 401 gives the plain login message without the session-expired flag that bearer
    // calls raise.
    QTest::newRow("login 401") << Call::Login << 401 << QStringLiteral("refused: ") + loginFailed;
    QTest::newRow("register 407") << Call::Register << 407
                                  << QStringLiteral("refused: Could not create account.");
    QTest::newRow("web link 407") << Call::WebLink << 407
                                  << QStringLiteral("refused: Could not open page.");
    QTest::newRow("order 407") << Call::OrderStatus << 407
                               << QStringLiteral("refused: Could not check the order.");
}

void TestApi::everyStatusIsAnAnswer()
{
    QFETCH(Call, call);
    QFETCH(int, status);
    QFETCH(QString, expected);

    setToken(QStringLiteral("t"));
    // Every row has an HTML body that is not JSON, so the message depends on the status alone.
    script(pathOf(call), status, "text/html", "<html>");
    QCOMPARE(outcome(invoke(call)), expected);
}

void TestApi::cutOrGarbledReplies_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("answer"); // then the service closes the connection
    QTest::addColumn<QString>("expected");

    const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QString network = QStringLiteral("network error");
    // Content-Length promises 100 bytes, but far fewer arrive before the close, so the transfer
    // ends as a network error rather than a decode attempt.
    QTest::newRow("body shorter than its length")
        << Call::Profiles << json + "Content-Length: 100\r\n\r\n[{\"id\":1" << network;
    QTest::newRow("login body shorter than its length")
        << Call::Login << json + "Content-Length: 100\r\n\r\n{\"token\":\"t" << network;
    // Qt sometimes reports a cut chunked reply as complete (when the cut chunk and the close
    // reach it together); the partial body then fails to decode. Either way the call fails.
    QTest::newRow("chunk cut") << Call::Profiles
                               << json + "Transfer-Encoding: chunked\r\n\r\n40\r\n[{\"id\":1"
                               << QStringLiteral("network error|decode error");
    // With no length and Connection: close, the close itself ends the body, so the bytes count as
    // complete and only fail to decode.
    QTest::newRow("body up to the close, cut")
        << Call::Profiles << json + "Connection: close\r\n\r\n[{\"id\":1"
        << QStringLiteral("decode error");
    // The headers stop in the middle of a field name, so no complete header block ever arrives.
    QTest::newRow("headers cut") << Call::Profiles << QByteArray("HTTP/1.1 200 OK\r\nContent-")
                                 << network;
    QTest::newRow("not HTTP") << Call::Profiles << QByteArray("garbage\r\n\r\n") << network;
    // The service closes without sending any byte.
    QTest::newRow("nothing") << Call::Login << QByteArray() << network;
}

void TestApi::cutOrGarbledReplies()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);

    setToken(QStringLiteral("t"));
    // The service sends the row's bytes as they are and then closes, as the data column notes.
    RawService service(answer, true);
    Endpoints::overrideForTests(Endpoints::standIn(service.baseUrl()));
    const QString result = outcome(invoke(call));
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    // Qt itself sends a request again, a few times at most, when a connection closes
    // without any answer.
    QVERIFY(service.requests() >= 1);
    // A row may list several acceptable outcomes separated by '|'. QVERIFY2 prints the actual
    // outcome on failure.
    QVERIFY2(expected.split(u'|').contains(result), qPrintable(result));
}

void TestApi::silentServiceKeepsLoopRunning()
{
    // The service's own calls have no time limit: the caller waits as long as the service
    // keeps the connection open, and the event loop serves everything else meanwhile.
    setToken(QStringLiteral("t"));
    // Here the service sends nothing and keeps the connection open until shutDown, as the pending
    // check below shows.
    RawService service({}, false);
    Endpoints::overrideForTests(Endpoints::standIn(service.baseUrl()));
    QString result;
    // The call runs as a coroutine rather than through awaitTask, so the test can go on running
    // timers while the call waits. result stays empty until the call ends, whichever way it ends.
    auto call = [&]() -> QCoro::Task<> {
        try {
            co_await invoke(Call::Profiles);
            result = QStringLiteral("ok");
        } catch (const NetworkError &) {
            result = QStringLiteral("network error");
        } catch (...) {
            result = QStringLiteral("other failure");
        }
    };
    // The task starts at once and suspends on the network; running holds the task object for the
    // rest of the test.
    auto running = call();

    // A 20 ms timer over a 1500 ms wait fires about 75 times, so requiring at least 50 below shows
    // that the event loop kept turning while the call was pending.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QTest::qWait(1500);
    const bool pendingMeanwhile = result.isEmpty();
    const int ticksMeanwhile = ticks;

    // Closing the held connection is what ends the call, as a network error.
    service.shutDown();
    // Spins the event loop until the coroutine has recorded its outcome, up to QTRY_VERIFY's
    // default timeout.
    QTRY_VERIFY(!result.isEmpty());
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    QVERIFY(pendingMeanwhile);
    // Exactly one request: while the connection stayed open, none was sent again.
    QCOMPARE(service.requests(), 1);
    QVERIFY2(ticksMeanwhile >= 50, qPrintable(QString::number(ticksMeanwhile)));
    QCOMPARE(result, QStringLiteral("network error"));
}

// Runs with a QCoreApplication and no GUI application, since the tests need only the event loop
// and networking.
QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
