/*
 * Holds the pure address rules a web tab applies, reading the service, wallet and card-payment
 * hosts from Endpoints::current() on each call. decide combines them in a fixed order. A sign-out
 * address is blocked with SignOut before any parsing, and an address that does not parse is
 * blocked. An app link is blocked, and only a user's link on an allowed scheme is handed out.
 * Subframes are let through, and a main-frame card-payment page goes to the browser. The other
 * helpers classify finished pages and strip mail attachments before an address leaves the app.
 */
#include "web_navigation.h"

#include "core/endpoints.h"

#include <QStringList>

namespace WebNavigation {

namespace {

// Schemes a page handles itself, never another application.
const QStringList pageSchemes{QStringLiteral("javascript"), QStringLiteral("about"),
                              QStringLiteral("data"), QStringLiteral("blob")};

// Schemes the system may open for a page: mail, phone and the payment links of crypto
// wallets. Web addresses reach this list only as wallet universal links.
const QStringList externalSchemes{
    QStringLiteral("http"),     QStringLiteral("https"),    QStringLiteral("mailto"),
    QStringLiteral("tel"),      QStringLiteral("bitcoin"),  QStringLiteral("bitcoincash"),
    QStringLiteral("litecoin"), QStringLiteral("dogecoin"), QStringLiteral("ethereum"),
    QStringLiteral("monero"),   QStringLiteral("solana"),   QStringLiteral("tron"),
    QStringLiteral("wc"),
};

QString serviceHost()
{
    return QUrl(Endpoints::current().serviceSite).host();
}

bool isWeb(const QUrl &address)
{
    return address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https");
}

QString withTrailingSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

bool isLogoutUrl(const QString &address)
{
    const QString lower = address.toLower();
    return lower.contains(QLatin1String("customer-logout"))
        || lower.contains(QLatin1String("/logout"))
        || lower.contains(QLatin1String("action=logout"));
}

bool isAppLink(const QUrl &address)
{
    // A web address is an app link only when its host is a listed wallet host. Any other scheme is
    // one unless a page handles it itself, so "file", "ssh" or unknown schemes all count.
    if (isWeb(address))
        return Endpoints::current().walletLinkHosts.contains(address.host());
    return !pageSchemes.contains(address.scheme());
}

bool isCardPaymentPage(const QUrl &address)
{
    if (address.scheme() != QLatin1String("https"))
        return false;
    const QString domain = Endpoints::current().cardPaymentDomain;
    const QString host = address.host();
    // The leading dot limits matches to the domain itself or a subdomain: with domain
    // "pay.example", "checkout.pay.example" matches and "xpay.example" does not.
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

bool mayOpenExternally(const QUrl &address)
{
    return parses(address) && externalSchemes.contains(address.scheme());
}

QUrl forOtherProgram(const QUrl &address)
{
    // Only a mailto address with a query is rewritten; every other address comes back unchanged.
    if (address.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0
        || !address.hasQuery())
        return address;
    QStringList kept;
    // Each item is judged by its decoded, trimmed and lowercased name, so "ATTACH", "%20attach"
    // and "%61ttach" are all dropped, while kept items keep their original encoding. For example,
    // "mailto:a@b?subject=Hi&attach=x" becomes "mailto:a@b?subject=Hi".
    for (const QString &item : address.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const QString name =
            QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8())
                .trimmed()
                .toLower();
        if (name != QLatin1String("attach") && name != QLatin1String("attachment"))
            kept << item;
    }
    QUrl cleaned = address;
    // When nothing is kept, the null string removes the query entirely instead of leaving an empty
    // "?".
    cleaned.setQuery(kept.isEmpty() ? QString() : kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return cleaned;
}

bool parses(const QUrl &address)
{
    return address.isValid() && !address.scheme().isEmpty();
}

bool isServiceAddress(const QString &address)
{
    const QString host = serviceHost();
    // A plain substring test on the whole text; false whenever the service site yields no host.
    return !host.isEmpty() && address.contains(host);
}

bool needsSignInCheck(const QString &address)
{
    return isServiceAddress(address) && !address.contains(QLatin1String("wp-json"))
        && !address.contains(QLatin1String("pev_app_login")) && !isLogoutUrl(address);
}

bool isOrderPage(const QString &address)
{
    return address.contains(QLatin1String("/view-order/"))
        || address.contains(QLatin1String("/order-received/"));
}

bool showsOwnPage(const QString &address, const QString &tabPath)
{
    if (!isServiceAddress(address))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    // An address that fails strict parsing compares as an empty path, that is "/", and so matches
    // only a tab path of "" or "/".
    const QString path = url.isValid() ? url.path() : QString();
    return withTrailingSlash(path) == withTrailingSlash(tabPath);
}

Decision decide(const QString &address, bool mainFrame, bool byUser)
{
    // Checked before parsing, so even an unparsable sign-out address yields SignOut.
    if (isLogoutUrl(address))
        return {false, FollowUp::SignOut};
    const QUrl url(address, QUrl::StrictMode);
    if (!parses(url))
        return {false, FollowUp::None};
    if (isAppLink(url)) {
        // An app link from the page's own scripts, or one whose scheme is not on the external
        // list, is blocked with no follow-up.
        if (byUser && mayOpenExternally(url))
            return {false, FollowUp::OpenExternally};
        return {false, FollowUp::None};
    }
    // Frames other than the main one are let through without the card-payment check.
    if (!mainFrame)
        return {true, FollowUp::None};
    if (isCardPaymentPage(url))
        return {false, FollowUp::PayInBrowser};
    return {true, FollowUp::None};
}

} // namespace WebNavigation
