// Social sign-in against the stand-in: the provider list, the start address handed to the
// browser flow, the return address it comes back with and the code exchange.
#include "common/keychain_store.h"
#include "core/api.h"
#include "core/endpoints.h"
#include "core/errors.h"
#include "core/platform_services.h"
#include "core/social_sign_in.h"
#include "standin/standin_accounts.h"
#include "standin/standin_server.h"
#include "standin/standin_social.h"
#include "support/await_task.h"
#include "support/broken_store.h"
#include "support/scripted_sign_in.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

namespace {

// The token that init stores before every test; rows that must leave the store untouched expect
// this value afterwards.
const QString unchanged = QStringLiteral("old-token");
// Expected outcome when the browser result carries no usable code, so the exchange is never
// called.
const QString didNotFinish = QStringLiteral("refused: Sign-in did not finish. Please try again.");
// Expected outcome when the exchange answers but yields no token string and no error text.
const QString signInFailed = QStringLiteral("refused: Sign-in failed. Please try again.");

// Awaits a call and turns its result or its exception into one string, so every data row can name
// success, refusal and each failure kind in a single column. Refusals append " [flag]" when the
// exception reports an expired session or not-found. No expected string here carries it, so those
// rows also check the flag stays off. Failure is caught only after the four named kinds have been
// tried.
QString outcome(QCoro::Task<bool> call)
{
    try {
        return awaitTask(std::move(call)) ? QStringLiteral("true") : QStringLiteral("false");
    } catch (const ApiException &e) {
        return QStringLiteral("refused: ") + e.message()
            + (e.sessionExpired() || e.notFound() ? QStringLiteral(" [flag]") : QString());
    } catch (const TypeError &) {
        return QStringLiteral("type error");
    } catch (const NetworkError &) {
        return QStringLiteral("network error");
    } catch (const StoreError &) {
        return QStringLiteral("store error");
    } catch (const Failure &) {
        return QStringLiteral("failure");
    }
}

// Renders providers as "id|label|start" joined by "; ", keeping their order; an empty list gives
// an empty string, which the rows write as QString().
QString listed(const QList<SocialProvider> &providers)
{
    QStringList lines;
    for (const SocialProvider &p : providers)
        lines << p.id + u'|' + p.label + u'|' + p.start;
    return lines.join(QStringLiteral("; "));
}

// Builds a provider whose id and label are fixed, so only the start address varies between calls
// to socialLogin.
SocialProvider provider(const QString &start)
{
    return SocialProvider{QStringLiteral("google"), QStringLiteral("Google"), start};
}

} // namespace

// QtTest calls initTestCase once, then init before each test function and before each data row of
// a data-driven one.
class TestSocialApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // The keyring as the test found it: a Mirask started later must find no sign-in.
    void cleanupTestCase() { awaitTask(keychain->remove(QStringLiteral("token"))); }

    void providers_data();
    void providers();
    void slowProviderListIsEmpty();
    void modelListsItsProviderSite();
    void startAddressCarriesReturnAddress_data();
    void startAddressCarriesReturnAddress();
    void encodesLikeAUriComponent();
    void flowIsAskedWithTheOptions();
    void signIn_data();
    void signIn();
    void exchangeUnreachableIsNetworkError();
    void storeFailurePropagates();
    void providerSiteRoundTrip();

private:
    void scriptExchange(int status, const QByteArray &contentType, const QByteArray &body);
    void setToken(const std::optional<QString> &token);
    std::optional<QString> storedToken();
    QList<StandInRequest> requestsTo(const QString &path) const;

    StandInServer server;
    // Created once and reinstalled by init, because storeFailurePropagates swaps in a broken store
    // for its own run.
    std::shared_ptr<KeychainStore> keychain = std::make_shared<KeychainStore>();
    // Replaced in init, so each test starts with a browser flow that has recorded no calls and has
    // no ending set.
    std::shared_ptr<ScriptedSignIn> browser;
};

void TestSocialApi::initTestCase()
{
    QVERIFY(server.listen());
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
}

void TestSocialApi::init()
{
    PlatformServices::setSecureStore(keychain);
    browser = std::make_shared<ScriptedSignIn>();
    PlatformServices::setBrowserSignIn(browser);
    // Clearing replies and the request log makes requestsTo count only the calls made by the
    // current test or row.
    server.clearReplies();
    server.clearRequests();
    // Undoes the long delay that slowProviderListIsEmpty puts on the provider call.
    server.setDelay(QLatin1String(StandInSocial::providersCall), std::chrono::milliseconds(0));
    // Every test starts with "old-token" stored, so a failed sign-in can be seen to leave it in
    // place.
    setToken(unchanged);
}

void TestSocialApi::scriptExchange(int status, const QByteArray &contentType,
                                   const QByteArray &body)
{
    // Scripts the reply for every later exchange call in this test; the final field is left empty.
    server.setReply(QLatin1String(StandInSocial::exchangeCall),
                    StandInReply{status, contentType, body, {}});
}

void TestSocialApi::setToken(const std::optional<QString> &token)
{
    // An empty optional removes the entry rather than writing an empty string.
    if (token)
        awaitTask(keychain->write(QStringLiteral("token"), *token));
    else
        awaitTask(keychain->remove(QStringLiteral("token")));
}

std::optional<QString> TestSocialApi::storedToken()
{
    // Reads the token back through the Api, the same way the app would see it after a sign-in.
    return awaitTask(Api::token());
}

QList<StandInRequest> TestSocialApi::requestsTo(const QString &path) const
{
    QList<StandInRequest> found;
    for (const StandInRequest &request : server.requests()) {
        // Matches on the social namespace plus the given path, e.g. "/providers" or "/exchange".
        if (request.path == QLatin1String(StandInSocial::socialNamespace) + path)
            found << request;
    }
    return found;
}

void TestSocialApi::providers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // Only the first entry survives: an empty id, an http start address and a bare string in the
    // array are each dropped without failing the whole list.
    QTest::newRow("only usable providers stay")
        << 200
        << QByteArray(
               R"({"providers":[{"id":"google","label":"Google","start":"https://a.example/g"},)"
               R"({"id":"","label":"Empty","start":"https://a.example/e"},)"
               R"({"id":"plain","label":"Plain","start":"http://a.example/p"},"text"]})")
        << QStringLiteral("google|Google|https://a.example/g");
    QTest::newRow("reply order kept")
        << 200
        << QByteArray(R"({"providers":[{"id":"b","label":"B","start":"https://b.example/"},)"
                      R"({"id":"a","label":"A","start":"https://a.example/"}]})")
        << QStringLiteral("b|B|https://b.example/; a|A|https://a.example/");
    // A numeric id 7 is kept and shown as the text "7".
    QTest::newRow("numeric id as its decimal text")
        << 200
        << QByteArray(R"({"providers":[{"id":7,"label":"Seven","start":"https://s.example/"}]})")
        << QStringLiteral("7|Seven|https://s.example/");
    QTest::newRow("scheme in capitals dropped")
        << 200
        << QByteArray(R"({"providers":[{"id":"x","label":"X","start":"HTTPS://x.example/"}]})")
        << QString();
    // This and the following rows show that a wrong shape, a missing key, a non-200 status, a
    // non-JSON body or 600 levels of nesting all give an empty list.
    QTest::newRow("top level array")
        << 200 << QByteArray(R"([{"id":"x","label":"X","start":"https://x.example/"}])")
        << QString();
    QTest::newRow("providers not an array")
        << 200 << QByteArray(R"({"providers":{"id":"x","label":"X","start":"https://x.example/"}})")
        << QString();
    QTest::newRow("providers missing") << 200 << QByteArray(R"({"other":[]})") << QString();
    QTest::newRow("status 500")
        << 500
        << QByteArray(R"({"providers":[{"id":"x","label":"X","start":"https://x.example/"}]})")
        << QString();
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << QString();
    QTest::newRow("nested too deep")
        << 200 << QByteArray(R"({"providers":)") + QByteArray(600, '[') + QByteArray(600, ']') + "}"
        << QString();
}

void TestSocialApi::providers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    // A token is stored so that the missing Authorization header proves the list call leaves it
    // out even when one exists.
    setToken(QStringLiteral("stored"));
    server.setReply(QLatin1String(StandInSocial::providersCall),
                    StandInReply{status, QByteArray("application/json"), body, {}});
    // The result is awaited directly, so a throw fails the test; every row thus also proves
    // socialProviders returns normally on bad replies.
    QCOMPARE(listed(awaitTask(Api::socialProviders())), expected);
    const QList<StandInRequest> sent = requestsTo(QStringLiteral("/providers"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("GET"));
    QCOMPARE(sent.first().header("Authorization"), std::nullopt);
}

void TestSocialApi::slowProviderListIsEmpty()
{
    server.setReply(
        QLatin1String(StandInSocial::providersCall),
        StandInReply{200,
                     QByteArray("application/json"),
                     R"({"providers":[{"id":"x","label":"X","start":"https://x.example/"}]})",
                     {}});
    // The reply is held back 11.5 s. The elapsed window of 9.9 s to 11.4 s shows the call gives up
    // on its own, before the reply arrives, and returns an empty list.
    server.setDelay(QLatin1String(StandInSocial::providersCall), std::chrono::milliseconds(11500));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(listed(awaitTask(Api::socialProviders())), QString());
    QVERIFY2(clock.elapsed() >= 9900 && clock.elapsed() < 11400,
             qPrintable(QString::number(clock.elapsed())));
}

// No reply is scripted here, since init cleared them, and listenProviderSite has not been called.
void TestSocialApi::modelListsItsProviderSite()
{
    // Without its provider site the stand-in offers nothing.
    QCOMPARE(listed(awaitTask(Api::socialProviders())), QString());
}

void TestSocialApi::startAddressCarriesReturnAddress_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("handed");
    QTest::newRow("without query") << "https://p.example/start"
                                   << "https://p.example/start?app_return=mirask%3A%2F%2Flogin";
    QTest::newRow("with query") << "https://p.example/start?x=1"
                                << "https://p.example/start?x=1&app_return=mirask%3A%2F%2Flogin";
    // A trailing '?' still counts as an existing query, so '&' follows it directly.
    QTest::newRow("question mark at the end")
        << "https://p.example/start?"
        << "https://p.example/start?&app_return=mirask%3A%2F%2Flogin";
    // A '?' inside the fragment also counts as a query, so the parameter lands inside the
    // fragment.
    QTest::newRow("question mark in the fragment")
        << "https://p.example/start#a?b"
        << "https://p.example/start#a?b&app_return=mirask%3A%2F%2Flogin";
}

void TestSocialApi::startAddressCarriesReturnAddress()
{
    QFETCH(QString, start);
    QFETCH(QString, handed);
    // Checks the helper on its own, then that socialLogin hands that exact address to the browser
    // flow.
    QCOMPARE(SocialSignIn::startAddress(start), handed);
    // Cancelling makes socialLogin end with false and no exchange, which is enough to capture what
    // the flow was given.
    browser->ending = ScriptedSignIn::Ending::Cancel;
    QCOMPARE(outcome(Api::socialLogin(provider(start))), QStringLiteral("false"));
    // Both sides are compared in fully encoded form, so differing but equivalent encodings still
    // match.
    QCOMPARE(browser->url.toString(QUrl::FullyEncoded), QUrl(handed).toString(QUrl::FullyEncoded));
    QCOMPARE(browser->scheme, QStringLiteral("mirask"));
}

// Feeds every printable ASCII character plus "é" and "€". The expected text leaves letters, digits
// and -_.!~*'() as they are. Everything else becomes uppercase %XX, and non-ASCII characters
// become the percent-encoded bytes of their UTF-8 form.
void TestSocialApi::encodesLikeAUriComponent()
{
    QString every;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        every += QChar(c);
    every += QStringLiteral("\u00E9\u20AC");
    QCOMPARE(SocialSignIn::encodeUriComponent(every),
             QStringLiteral("%20!%22%23%24%25%26'()*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz"
                            "%7B%7C%7D~%C3%A9%E2%82%AC"));
}

// Checks the options the browser flow receives on a single call: a shared session, a 300 s limit,
// no embedded view, not silent, and a landing page with the app's title and closing text.
void TestSocialApi::flowIsAskedWithTheOptions()
{
    browser->ending = ScriptedSignIn::Ending::Cancel;
    QCOMPARE(outcome(Api::socialLogin(provider(QStringLiteral("https://p.example/")))),
             QStringLiteral("false"));
    QCOMPARE(browser->calls, 1);
    QCOMPARE(browser->options.preferEphemeral, false);
    QCOMPARE(browser->options.timeLimit, std::chrono::seconds(300));
    QCOMPARE(browser->options.embeddedView, false);
    QCOMPARE(browser->options.silent, false);
    const QString page = browser->options.landingPage;
    QVERIFY(page.contains(QLatin1String("<title>MIRASK</title>")));
    QVERIFY(page.contains(QLatin1String("You are signed in.<br>")));
    QVERIFY(page.contains(QLatin1String("You can close this tab and go back to the MIRASK app.")));
}

void TestSocialApi::signIn_data()
{
    // Stored as int for the column type; signIn casts it back to the enum.
    QTest::addColumn<int>("ending"); // ScriptedSignIn::Ending
    QTest::addColumn<QString>("returned");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("exchanged"); // the body sent, empty: no exchange
    QTest::addColumn<QString>("token");

    // Most rows end the browser flow with a returned address; only the last two cancel or fail it.
    const int address = int(ScriptedSignIn::Ending::Address);
    const QByteArray issued = R"({"token":"t-1"})";
    QTest::newRow("code only") << address << "mirask://login?code=abc" << 200 << issued << "true"
                               << R"({"code":"abc"})"
                               << "t-1";
    // The query is decoded the way a form is: %2B gives '+', while a bare '+' gives a space.
    QTest::newRow("escaped plus stays a plus")
        << address << "mirask://login?code=a%2Bb" << 200 << issued << "true"
        << R"({"code":"a+b"})"
        << "t-1";
    QTest::newRow("bare plus is a space")
        << address << "mirask://login?code=a+b" << 200 << issued << "true"
        << R"({"code":"a b"})"
        << "t-1";
    // When code repeats, the last value is used; the valueless "x" is ignored.
    QTest::newRow("last value counts")
        << address << "mirask://login?code=one&x&code=two" << 200 << issued << "true"
        << R"({"code":"two"})"
        << "t-1";
    QTest::newRow("empty error is no error")
        << address << "mirask://login?error=&code=abc" << 200 << issued << "true"
        << R"({"code":"abc"})"
        << "t-1";
    // A non-empty error refuses the sign-in with its decoded text even when a code comes first,
    // and no exchange is sent.
    QTest::newRow("error wins over code")
        << address << "mirask://login?code=abc&error=Access+denied%21" << 200 << issued
        << "refused: Access denied!"
        << "" << unchanged;
    // A missing query, an empty code, a code without '=' and an empty result each end as
    // didNotFinish without an exchange.
    QTest::newRow("no query") << address << "mirask://login" << 200 << issued << didNotFinish << ""
                              << unchanged;
    QTest::newRow("empty code") << address << "mirask://login?code=" << 200 << issued
                                << didNotFinish << "" << unchanged;
    QTest::newRow("code without value")
        << address << "mirask://login?code" << 200 << issued << didNotFinish << "" << unchanged;
    QTest::newRow("empty result") << address << "" << 200 << issued << didNotFinish << ""
                                  << unchanged;
    // The exchange reply decides the rest. A missing or null token, a non-200 status without error
    // text, non-JSON or an array all give signInFailed. An error string or number is shown as the
    // refusal even with status 200. A token that is a number throws a type error.
    QTest::newRow("token null") << address << "mirask://login?code=c" << 200
                                << QByteArray(R"({"token":null})") << signInFailed
                                << R"({"code":"c"})" << unchanged;
    QTest::newRow("token absent") << address << "mirask://login?code=c" << 200 << QByteArray("{}")
                                  << signInFailed << R"({"code":"c"})" << unchanged;
    QTest::newRow("other status with error text")
        << address << "mirask://login?code=c" << 400 << QByteArray(R"({"error":"Code expired."})")
        << "refused: Code expired."
        << R"({"code":"c"})" << unchanged;
    QTest::newRow("other status with a token")
        << address << "mirask://login?code=c" << 500 << QByteArray(R"({"token":"t-2"})")
        << signInFailed << R"({"code":"c"})" << unchanged;
    QTest::newRow("error number") << address << "mirask://login?code=c" << 400
                                  << QByteArray(R"({"error":42})") << "refused: 42"
                                  << R"({"code":"c"})" << unchanged;
    QTest::newRow("200 with only an error") << address << "mirask://login?code=c" << 200
                                            << QByteArray(R"({"error":"Nope"})") << "refused: Nope"
                                            << R"({"code":"c"})" << unchanged;
    QTest::newRow("not JSON") << address << "mirask://login?code=c" << 200 << QByteArray("<html>")
                              << signInFailed << R"({"code":"c"})" << unchanged;
    QTest::newRow("200 array") << address << "mirask://login?code=c" << 200 << QByteArray("[1]")
                               << signInFailed << R"({"code":"c"})" << unchanged;
    QTest::newRow("token a number")
        << address << "mirask://login?code=c" << 200 << QByteArray(R"({"token":5})") << "type error"
        << R"({"code":"c"})" << unchanged;
    // Cancelling gives false, and a failed browser flow surfaces as the generic failure; neither
    // sends an exchange.
    QTest::newRow("cancelled") << int(ScriptedSignIn::Ending::Cancel) << "" << 200 << issued
                               << "false"
                               << "" << unchanged;
    QTest::newRow("browser flow failed")
        << int(ScriptedSignIn::Ending::Fail) << "" << 200 << issued << "failure"
        << "" << unchanged;
}

void TestSocialApi::signIn()
{
    QFETCH(int, ending);
    QFETCH(QString, returned);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, expected);
    QFETCH(QString, exchanged);
    QFETCH(QString, token);

    browser->ending = ScriptedSignIn::Ending(ending);
    browser->address = returned;
    // The "<html>" body is served as text/html and every other body as JSON.
    scriptExchange(status,
                   reply.startsWith('<') ? QByteArray("text/html") : QByteArray("application/json"),
                   reply);
    QCOMPARE(outcome(Api::socialLogin(provider(QStringLiteral("https://p.example/s")))), expected);

    const QList<StandInRequest> sent = requestsTo(QStringLiteral("/exchange"));
    if (exchanged.isEmpty()) {
        QVERIFY(sent.isEmpty());
    } else {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("POST"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.first().header("Authorization"), std::nullopt);
        // The body is compared as exact text, so key order and the lack of spaces in
        // {"code":"..."} matter.
        QCOMPARE(QString::fromUtf8(sent.first().body), exchanged);
    }
    // Rows that fail expect "old-token" still stored; rows that succeed expect "t-1".
    QCOMPARE(storedToken(), token);
}

void TestSocialApi::exchangeUnreachableIsNetworkError()
{
    // Binds a free local port and then closes it, so connecting to that address is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    Endpoints::overrideForTests(Endpoints::standIn(base));
    browser->endWith(QStringLiteral("mirask://login?code=c"));
    const QString got = outcome(Api::socialLogin(provider(QStringLiteral("https://p.example/s"))));
    // Restored before the checks, because a failing QCOMPARE returns at once and would leave later
    // tests pointed at the dead port.
    Endpoints::overrideForTests(Endpoints::standIn(server.baseUrl()));
    QCOMPARE(got, QStringLiteral("network error"));
    QCOMPARE(storedToken(), unchanged);
}

void TestSocialApi::storeFailurePropagates()
{
    // Only this test uses the broken store; init reinstalls the keychain for the next one.
    PlatformServices::setSecureStore(std::make_shared<BrokenStore>());
    browser->endWith(QStringLiteral("mirask://login?code=c"));
    // The exchange succeeds, so the error can only come from the store, and it reaches the caller
    // instead of becoming false or a refusal.
    scriptExchange(200, "application/json", R"({"token":"t"})");
    QCOMPARE(outcome(Api::socialLogin(provider(QStringLiteral("https://p.example/s")))),
             QStringLiteral("store error"));
}

// The stand-in's own provider site: its start page sends the browser back with a code that
// the exchange turns into a token the REST stand-in accepts.
void TestSocialApi::providerSiteRoundTrip()
{
    StandInSocial &social = server.social();
    QVERIFY(social.listenProviderSite());
    const QList<SocialProvider> offered = awaitTask(Api::socialProviders());
    QVERIFY(!offered.isEmpty());
    QVERIFY(offered.first().start.startsWith(social.providerSiteBase()));
    // A node of the account the provider signs in, so that the token is seen to reach it.
    server.accounts().setNodes(QStringLiteral("social-") + offered.first().id, R"([
        {"id":31,"name":"Social-1","expiry":"2027-01-01","status":"active","trial":false,
         "ip":"203.0.113.77","ovpn":"client\nremote 203.0.113.77 1194\n"}])"_json);

    QNetworkAccessManager browserClient;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This client trusts only the provider site's certificate.
    tls.setCaCertificates({social.certificate()});
    QNetworkRequest request(QUrl(SocialSignIn::startAddress(offered.first().start)));
    request.setSslConfiguration(tls);
    // Redirects are not followed, so the 302 to the mirask address can be read from its Location
    // header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(browserClient.get(request));
    // QTRY_VERIFY keeps the event loop running until the reply finishes or the default timeout
    // passes.
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    QVERIFY2(location.startsWith(QLatin1String("mirask://login?code=")), qPrintable(location));

    browser->endWith(location);
    // The browser flow is scripted to return the code the site issued, which the exchange must
    // turn into a token.
    QCOMPARE(outcome(Api::socialLogin(offered.first())), QStringLiteral("true"));
    const std::optional<QString> token = storedToken();
    QVERIFY(token && token->startsWith(QLatin1String("token-social-")));
    QVERIFY(!awaitTask(Api::profiles()).isEmpty());
    // A code counts once.
    QCOMPARE(outcome(Api::socialLogin(offered.first())),
             QStringLiteral("refused: This sign-in has expired. Please try again."));

    // With a start error set, the site redirects with the error instead of a code, spaces encoded
    // as %20.
    social.setStartError(QStringLiteral("You said no."));
    std::unique_ptr<QNetworkReply> refused(browserClient.get(request));
    QTRY_VERIFY(refused->isFinished());
    QCOMPARE(QString::fromUtf8(refused->rawHeader("Location")),
             QStringLiteral("mirask://login?error=You%20said%20no."));
    // Clears the start error so the site issues codes again.
    social.setStartError(QString());
}

QTEST_MAIN(TestSocialApi)
#include "test_social_api.moc"
