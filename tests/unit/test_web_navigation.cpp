// What a web tab does with each address its page goes to: sign-out, links for other
// applications, card payments, the service's own pages.
#include "core/endpoints.h"
#include "screens/web/web_navigation.h"

#include <QtTest>

using namespace WebNavigation;

// Lets FollowUp be a test column and be fetched through QVariant.
Q_DECLARE_METATYPE(WebNavigation::FollowUp)

class TestWebNavigation : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before every test, so the endpoint override holds for all rows.
    void initTestCase();
    void logoutUrl_data();
    void logoutUrl();
    void appLink_data();
    void appLink();
    void cardPaymentPage_data();
    void cardPaymentPage();
    void decision_data();
    void decision();
    void addressForOtherProgram_data();
    void addressForOtherProgram();
    void signInCheckedPages_data();
    void signInCheckedPages();
    void orderPages_data();
    void orderPages();
    void ownPage_data();
    void ownPage();
};

void TestWebNavigation::initTestCase()
{
    // The built-in endpoints keep their card domain and wallet hosts; only the service site is
    // replaced, so that shop.example counts as the service's own address.
    Endpoints endpoints = Endpoints::builtIn();
    endpoints.serviceSite = QStringLiteral("https://shop.example");
    // The override changes Endpoints::current for the rest of the run.
    Endpoints::overrideForTests(endpoints);
    // The card-payment and wallet rows below rely on these two built-in values.
    QCOMPARE(Endpoints::current().cardPaymentDomain, QStringLiteral("stripe.com"));
    QVERIFY(Endpoints::current().walletLinkHosts.contains(QStringLiteral("link.trustwallet.com")));
}

void TestWebNavigation::logoutUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("logout");
    QTest::newRow("account sign-out")
        << "https://shop.example/my-account/customer-logout/?_wpnonce=1" << true;
    QTest::newRow("customer-logout in the query")
        << "https://shop.example/x/?next=customer-logout" << true;
    QTest::newRow("action=logout") << "https://shop.example/wp-login.php?action=logout" << true;
    QTest::newRow("script link") << "pev://logout" << true;
    QTest::newRow("script link, capitals") << "PEV://LogOut" << true;
    // Any path containing /logout counts, even /logout-help/, but the hyphenated /log-out/ does
    // not.
    QTest::newRow("any /logout path") << "https://shop.example/logout-help/" << true;
    QTest::newRow("log-out") << "https://shop.example/log-out/" << false;
    QTest::newRow("shop") << "https://shop.example/nodes/" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWebNavigation::logoutUrl()
{
    QFETCH(QString, address);
    QFETCH(bool, logout);
    QCOMPARE(isLogoutUrl(address), logout);
}

// The two columns are separate questions: whether an address belongs to another application, and
// whether it may be passed to the system at all.
void TestWebNavigation::appLink_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("appLink");
    QTest::addColumn<bool>("handedOn"); // may go to the system
    QTest::newRow("e-mail") << "mailto:support@shop.example" << true << true;
    QTest::newRow("telephone") << "tel:+15550100" << true << true;
    QTest::newRow("bitcoin payment") << "bitcoin:bc1qxyz?amount=0.1" << true << true;
    QTest::newRow("ethereum payment") << "ethereum:0xabc@1?value=1e16" << true << true;
    QTest::newRow("walletconnect") << "wc:abc@2?relay-protocol=irn" << true << true;
    QTest::newRow("trust wallet link")
        << "https://link.trustwallet.com/send?asset=c0" << true << true;
    QTest::newRow("metamask link") << "https://metamask.app.link/dapp/shop.example" << true << true;
    QTest::newRow("coinbase wallet link") << "http://go.cb-w.com/dapp?cb_url=x" << true << true;
    // Wallet hosts must match exactly, so a sub-domain is not an app link. It is still plain https
    // and may be handed on.
    QTest::newRow("wallet host as a sub-domain")
        << "https://x.link.trustwallet.com/" << false << true;
    QTest::newRow("other https host") << "https://shop.example/nodes/" << false << true;
    // Schemes that only make sense inside the page are neither app links nor handed on.
    QTest::newRow("javascript") << "javascript:void(0)" << false << false;
    QTest::newRow("about") << "about:blank" << false << false;
    QTest::newRow("data") << "data:text/html,hi" << false << false;
    QTest::newRow("blob") << "blob:https://shop.example/1" << false << false;
    // Links for other applications that would open or run something on this machine.
    QTest::newRow("file") << "file:///etc/passwd" << true << false;
    QTest::newRow("file, capitals") << "FILE:///bin/sh" << true << false;
    QTest::newRow("smb") << "smb://host/share" << true << false;
    QTest::newRow("ssh") << "ssh://root@host" << true << false;
    QTest::newRow("vnc") << "vnc://host" << true << false;
    QTest::newRow("our own sign-in scheme") << "mirask://login?code=x" << true << false;
    // An unknown scheme is treated as another application's link but is not handed on, so passing
    // it on needs a known scheme.
    QTest::newRow("unknown scheme") << "x-handler:run" << true << false;
    QTest::newRow("ftp") << "ftp://host/file" << true << false;
}

void TestWebNavigation::appLink()
{
    QFETCH(QString, address);
    QFETCH(bool, appLink);
    QFETCH(bool, handedOn);
    // Strict parsing, and parses must accept every row, so none of the outcomes come from a parse
    // failure.
    const QUrl url(address, QUrl::StrictMode);
    QVERIFY(parses(url));
    QCOMPARE(isAppLink(url), appLink);
    QCOMPARE(mayOpenExternally(url), handedOn);
}

// Only https on the card domain itself or any depth of its sub-domains counts; the match is by
// host labels, not by text.
void TestWebNavigation::cardPaymentPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("card");
    QTest::newRow("provider") << "https://stripe.com/pay" << true;
    QTest::newRow("checkout sub-domain") << "https://checkout.stripe.com/c/pay/cs_1" << true;
    QTest::newRow("deeper sub-domain") << "https://a.b.stripe.com/" << true;
    // Plain http is not treated as card payment even on the right host.
    QTest::newRow("http") << "http://checkout.stripe.com/c/pay/cs_1" << false;
    QTest::newRow("lookalike host") << "https://notstripe.com/" << false;
    QTest::newRow("provider in the path") << "https://shop.example/stripe.com" << false;
    // A host that only begins with the domain is rejected.
    QTest::newRow("provider as a prefix") << "https://stripe.com.evil.example/" << false;
}

void TestWebNavigation::cardPaymentPage()
{
    QFETCH(QString, address);
    QFETCH(bool, card);
    QCOMPARE(isCardPaymentPage(QUrl(address)), card);
}

// Every row except the three after the loop runs four times: in the page or a frame, started by
// the user or by script.
void TestWebNavigation::decision_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<FollowUp>("followUp");
    const QString card = QStringLiteral("https://checkout.stripe.com/c/pay/cs_1");
    // Sign-out, app links and blocked schemes give the same result in a frame as in the page.
    for (const bool main : {true, false}) {
        for (const bool user : {true, false}) {
            const QByteArray tag =
                QByteArray(main ? "page" : "frame") + (user ? ", user" : ", script");
            // An app link is always blocked inside the view; it goes to the system only when the
            // user started it.
            const FollowUp handOn = user ? FollowUp::OpenExternally : FollowUp::None;
            // Sign-out is blocked and reported for every origin of the navigation.
            QTest::addRow("%s: sign-out", tag.constData())
                << "https://shop.example/my-account/customer-logout/" << main << user << false
                << FollowUp::SignOut;
            QTest::addRow("%s: script sign-out link", tag.constData())
                << "pev://logout" << main << user << false << FollowUp::SignOut;
            QTest::addRow("%s: wallet link", tag.constData())
                << "https://link.trustwallet.com/send" << main << user << false << handOn;
            QTest::addRow("%s: bitcoin", tag.constData())
                << "bitcoin:bc1q?amount=1" << main << user << false << handOn;
            QTest::addRow("%s: e-mail", tag.constData())
                << "mailto:a@example.com" << main << user << false << handOn;
            // These are blocked with no follow-up even when the user clicks them, because they may
            // not be handed on.
            QTest::addRow("%s: file", tag.constData())
                << "file:///etc/passwd" << main << user << false << FollowUp::None;
            QTest::addRow("%s: smb", tag.constData())
                << "smb://host/share" << main << user << false << FollowUp::None;
            QTest::addRow("%s: other pev link", tag.constData())
                << "pev://settings" << main << user << false << FollowUp::None;
            // Service pages and about:blank load in the view whatever started them.
            QTest::addRow("%s: shop page", tag.constData())
                << "https://shop.example/nodes/" << main << user << true << FollowUp::None;
            QTest::addRow("%s: about:blank", tag.constData())
                << "about:blank" << main << user << true << FollowUp::None;
            // Never let through: the view would hand a scheme it does not know to the system.
            QTest::addRow("%s: no address", tag.constData())
                << "" << main << user << false << FollowUp::None;
            // An address that fails to parse is blocked instead of being loaded.
            QTest::addRow("%s: does not parse", tag.constData())
                << "http://[::1" << main << user << false << FollowUp::None;
            QTest::addRow("%s: unknown scheme that does not parse", tag.constData())
                << "wallet-x://%zz" << main << user << false << FollowUp::None;
        }
    }
    // Card payment moves to the browser only from the main page: the navigation is blocked and
    // PayInBrowser is returned.
    QTest::newRow("page: card payment") << card << true << true << false << FollowUp::PayInBrowser;
    // Inside a frame the card page loads in place.
    QTest::newRow("frame: card payment") << card << false << true << true << FollowUp::None;
    // Over http it is not a card page, so it loads as an ordinary page.
    QTest::newRow("page: card payment over http")
        << "http://checkout.stripe.com/x" << true << true << true << FollowUp::None;
}

void TestWebNavigation::decision()
{
    QFETCH(QString, address);
    QFETCH(bool, mainFrame);
    QFETCH(bool, byUser);
    QFETCH(bool, allow);
    QFETCH(FollowUp, followUp);
    const Decision d = decide(address, mainFrame, byUser);
    QCOMPARE(d.allow, allow);
    QCOMPARE(d.followUp, followUp);
}

// Only mailto addresses are rewritten: attach and attachment parameters are removed whatever their
// case or percent-encoding, and every other parameter keeps its place.
void TestWebNavigation::addressForOtherProgram_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("handedOn");
    QTest::newRow("plain e-mail") << "mailto:a@example.com"
                                  << "mailto:a@example.com";
    QTest::newRow("subject and body kept") << "mailto:a@example.com?subject=Hi%20there&body=x"
                                           << "mailto:a@example.com?subject=Hi%20there&body=x";
    // The parameters on either side of the removed one keep their order.
    QTest::newRow("attach dropped") << "mailto:a@example.com?subject=Hi&attach=/etc/passwd&body=x"
                                    << "mailto:a@example.com?subject=Hi&body=x";
    QTest::newRow("attachment in capitals dropped")
        << "MAILTO:a@example.com?ATTACHMENT=%7E/.ssh/id_rsa"
        << "mailto:a@example.com";
    // The name is compared after decoding, so %61ttach counts as attach.
    QTest::newRow("encoded name dropped") << "mailto:a@example.com?%61ttach=/x&cc=b@example.com"
                                          << "mailto:a@example.com?cc=b@example.com";
    // When every parameter is removed, the question mark goes too.
    QTest::newRow("only attachments") << "mailto:a@example.com?attach=a&attach=b"
                                      << "mailto:a@example.com";
    // The same parameter name on another scheme is left as it is.
    QTest::newRow("other schemes untouched") << "bitcoin:bc1q?amount=1&attach=x"
                                             << "bitcoin:bc1q?amount=1&attach=x";
}

void TestWebNavigation::addressForOtherProgram()
{
    QFETCH(QString, address);
    QFETCH(QString, handedOn);
    // The result is compared fully encoded, so kept escapes such as %20 must survive.
    QCOMPARE(forOtherProgram(QUrl(address, QUrl::StrictMode)).toString(QUrl::FullyEncoded),
             handedOn);
}

// Only pages of the service site are checked, minus its REST API, a running sign-in hand-off and
// the sign-out page.
void TestWebNavigation::signInCheckedPages_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("checked");
    QTest::newRow("shop page") << "https://shop.example/nodes/" << true;
    QTest::newRow("another site") << "https://example.org/nodes/" << false;
    // Any path under /wp-json/ is excluded.
    QTest::newRow("REST address") << "https://shop.example/wp-json/pev/v1/profiles" << false;
    QTest::newRow("hand-off running") << "https://shop.example/nodes/?pev_app_login=k" << false;
    QTest::newRow("sign-out page") << "https://shop.example/my-account/customer-logout/" << false;
}

void TestWebNavigation::signInCheckedPages()
{
    QFETCH(QString, address);
    QFETCH(bool, checked);
    QCOMPARE(needsSignInCheck(address), checked);
}

// Order pages are recognised by path alone, so the site does not matter.
void TestWebNavigation::orderPages_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("order");
    QTest::newRow("order view") << "https://shop.example/my-account/view-order/7/" << true;
    QTest::newRow("order received")
        << "https://shop.example/checkout/order-received/7/?key=x" << true;
    // Even another site's view-order path counts.
    QTest::newRow("on another site") << "https://example.org/view-order/1/" << true;
    QTest::newRow("orders list") << "https://shop.example/my-account/orders/" << false;
}

void TestWebNavigation::orderPages()
{
    QFETCH(QString, address);
    QFETCH(bool, order);
    QCOMPARE(isOrderPage(address), order);
}

// A tab shows its own page only on the service host with the same path, ignoring query, fragment
// and a trailing slash on either side.
void TestWebNavigation::ownPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("tabPath");
    QTest::addColumn<bool>("own");
    QTest::newRow("same page") << "https://shop.example/nodes/"
                               << "/nodes/" << true;
    QTest::newRow("with query and fragment") << "https://shop.example/nodes/?orderby=price#top"
                                             << "/nodes/" << true;
    // The slash is ignored on either side, so /nodes and /nodes/ match.
    QTest::newRow("without trailing slash") << "https://shop.example/nodes"
                                            << "/nodes/" << true;
    QTest::newRow("tab path without slash") << "https://shop.example/nodes/"
                                            << "/nodes" << true;
    QTest::newRow("another page") << "https://shop.example/my-account/orders/"
                                  << "/nodes/" << false;
    // A page below the tab's path is not the same page; the match is not by prefix.
    QTest::newRow("a page below") << "https://shop.example/nodes/fra/"
                                  << "/nodes/" << false;
    // The same path on another host does not count.
    QTest::newRow("another site") << "https://example.org/nodes/"
                                  << "/nodes/" << false;
}

void TestWebNavigation::ownPage()
{
    QFETCH(QString, address);
    QFETCH(QString, tabPath);
    QFETCH(bool, own);
    QCOMPARE(showsOwnPage(address, tabPath), own);
}

// These checks need no GUI application.
QTEST_GUILESS_MAIN(TestWebNavigation)
#include "test_web_navigation.moc"
