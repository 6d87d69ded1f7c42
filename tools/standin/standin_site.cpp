#include "standin_site.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace {

// One entry of the shop's catalogue; every field is a display string, the price already formatted
// with its currency sign.
struct Product
{
    const char *slug;
    const char *name;
    const char *place;
    const char *price;
};

// The slug is both the value of the checkout's add-to-cart parameter (buy() matches it exactly)
// and, upper-cased, the text in each product's image box.
const Product products[] = {
    {"fra", "Frankfurt node", "Germany, Frankfurt", "€9.00"},
    {"ams", "Amsterdam node", "Netherlands, Amsterdam", "€9.00"},
    {"sgp", "Singapore node", "Singapore", "€11.00"},
    {"nyc", "New York node", "United States, New York", "€10.00"},
};

// Style sheet embedded in the <style> element of every page that layout() builds.
const char *const siteStyle = R"CSS(
html { margin-top: 32px; }
body { margin: 0; padding-top: 72px; background: #100a1c; color: #ececf1;
       font: 15px/1.5 "DejaVu Sans", sans-serif; }
a { color: #00e5ff; }
#wpadminbar { position: fixed; top: 0; left: 0; right: 0; height: 32px; background: #23282d;
              color: #eee; font-size: 13px; line-height: 32px; padding: 0 12px; }
header.site-header { position: fixed; top: 32px; left: 0; right: 0; height: 64px;
                     background: #1d1430; border-bottom: 1px solid #3b2a5c; }
.main-header { display: flex; align-items: center; height: 64px; padding: 0 16px; gap: 24px; }
.brand { font-weight: bold; letter-spacing: 3px; text-decoration: none; }
.menu-header ul { display: flex; gap: 16px; list-style: none; margin: 0; padding: 0; }
#content { padding: 24px 16px; }
h1 { font-size: 22px; margin: 0 0 16px; }
.products { display: grid; grid-template-columns: repeat(auto-fill, minmax(160px, 1fr)); gap: 12px; }
.product { background: #1d1430; border: 1px solid #3b2a5c; border-radius: 10px; padding: 14px; }
.product .price { color: #00ff9c; font-weight: bold; }
.button { display: inline-block; margin-top: 8px; padding: 6px 14px; border: 1px solid #00e5ff;
          border-radius: 6px; text-decoration: none; }
.woocommerce-MyAccount-navigation { float: left; width: 30%; }
.woocommerce-MyAccount-navigation ul { list-style: none; padding: 0; margin: 0; }
.woocommerce-MyAccount-navigation li { padding: 6px 0; border-bottom: 1px solid #3b2a5c; }
.woocommerce-MyAccount-content { float: right; width: 66%; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; padding: 6px 4px; border-bottom: 1px solid #3b2a5c; }
.status-paid { color: #00ff9c; }
.status-pending { color: #ffb020; }
.notice { background: #1d1430; border-left: 3px solid #00e5ff; padding: 8px 12px; }
footer { clear: both; padding: 24px 16px; color: #888; font-size: 12px; }
label { display: block; margin: 8px 0 2px; }
input { padding: 6px; width: 90%; background: #1d1430; color: #eee; border: 1px solid #3b2a5c; }
)CSS";

// Escapes HTML's special characters so user names, node names and totals cannot break the markup
// they are placed in.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Wraps `content` in the site's full page: head, header menu, main area and footer; `content` is
// inserted as is, so callers must escape any text inside it themselves.
QString layout(const QString &title, const QString &content, const QString &user,
               const QString &bodyClass = QString())
{
    const bool signedIn = !user.isEmpty();
    // Signed-in pages get the extra body classes; trimming below drops the leading space when
    // `bodyClass` is empty, e.g. "" plus " logged-in admin-bar" becomes "logged-in admin-bar".
    QString classes = bodyClass;
    if (signedIn)
        classes += QStringLiteral(" logged-in admin-bar");
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>%1 - Mirask</title><style>%2</style></head>\n"
                       "<body class=\"%3\">\n")
            .arg(escaped(title), QString::fromUtf8(siteStyle), classes.trimmed());
    // The admin bar and the log-out menu item appear only for a signed-in user, so a page can be
    // told apart as signed in or not.
    if (signedIn)
        html += QStringLiteral("<div id=\"wpadminbar\">Howdy, %1</div>\n").arg(escaped(user));
    html +=
        QStringLiteral("<header id=\"masthead\" class=\"site-header\"><div class=\"main-header\">"
                       "<a class=\"brand\" href=\"/\">MIRASK</a>"
                       "<nav class=\"menu-header\"><ul>"
                       "<li><a href=\"/nodes/\">Nodes</a></li>"
                       "<li><a href=\"/my-account/orders/\">Orders</a></li>"
                       "<li><a href=\"/my-account/\">Account</a></li>");
    if (signedIn)
        html += QStringLiteral(
            "<li><a href=\"/my-account/customer-logout/?_wpnonce=5f2a\">Log out</a></li>");
    html += QStringLiteral("</ul></nav></div></header>\n"
                           "<div id=\"content\" class=\"site-content\"><main id=\"main\">\n");
    html += content;
    html += QStringLiteral("\n</main></div>\n<footer>Mirask private VPN nodes</footer>\n"
                           "</body></html>\n");
    return html;
}

// A reply carrying an HTML page with the given status and no extra headers.
StandInReply htmlReply(int status, const QString &html)
{
    return StandInReply{status, QByteArray("text/html; charset=UTF-8"), html.toUtf8(), {}};
}

// A 302 with an empty body and a Location header; a session cookie, when given, rides along as
// Set-Cookie so the browser stores it while following the redirect.
StandInReply redirect(const QString &location, const QByteArray &cookie = QByteArray())
{
    StandInReply reply{302, QByteArray("text/html; charset=UTF-8"), QByteArray(), {}};
    reply.headers.append({"Location", location.toUtf8()});
    if (!cookie.isEmpty())
        reply.headers.append({"Set-Cookie", cookie});
    return reply;
}

// Reads one cookie from the request's first Cookie header; gives an empty string when the header
// or the cookie is absent.
QString cookieValue(const StandInRequest &request, const QByteArray &name)
{
    const QByteArray header = request.header("Cookie").value_or(QByteArray());
    for (const QByteArray &part : header.split(';')) {
        const QByteArray pair = part.trimmed();
        // Matching on "name=" rather than on the name alone keeps a cookie "ab" from being taken
        // for a cookie "a".
        if (pair.startsWith(name + '='))
            return QString::fromUtf8(pair.mid(name.size() + 1));
    }
    return {};
}

// The account area's side menu, shown on every signed-in account page by accountPage().
QString accountMenu()
{
    auto item = [](const char *endpoint, const char *href, const char *label) {
        return QStringLiteral(
                   "<li class=\"woocommerce-MyAccount-navigation-link "
                   "woocommerce-MyAccount-navigation-link--%1\"><a href=\"%2\">%3</a></li>")
            .arg(QLatin1String(endpoint), QLatin1String(href), QLatin1String(label));
    };
    return QStringLiteral("<nav class=\"woocommerce-MyAccount-navigation\"><ul>")
        + item("dashboard", "/my-account/", "Dashboard")
        + item("orders", "/my-account/orders/", "Orders")
        + item("downloads", "/my-account/downloads/", "Downloads")
        + item("edit-account", "/my-account/edit-account/", "Account details")
        + item("customer-logout", "/my-account/customer-logout/?_wpnonce=5f2a", "Log out")
        + QStringLiteral("</ul></nav>");
}

// The sign-in form; it always posts to "/my-account/", which page() routes to signIn(), so a
// visitor asked to sign in at checkout lands on the account dashboard afterwards.
QString signInForm()
{
    return QStringLiteral("<h1>My account</h1><div class=\"woocommerce\"><h2>Login</h2>"
                          "<form method=\"post\" action=\"/my-account/\">"
                          "<label for=\"username\">Username or email address</label><input "
                          "id=\"username\" name=\"username\">"
                          "<label for=\"password\">Password</label><input id=\"password\" "
                          "name=\"password\" type=\"password\">"
                          "<p><button type=\"submit\">Log in</button></p></form></div>");
}

// Gives the number that follows `prefix` in `path`, with or without one trailing slash, e.g.
// "/checkout/order-pay/1001/" with prefix "/checkout/order-pay/" gives 1001; a path with anything
// else after the prefix, such as "12a/", gives none.
std::optional<qint64> idIn(const QString &path, const QString &prefix)
{
    static const QRegularExpression number(QStringLiteral("^(\\d+)/?$"));
    if (!path.startsWith(prefix))
        return std::nullopt;
    const auto match = number.match(path.mid(prefix.size()));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

// True when `path` is the page given with its trailing slash or without it: "/nodes" and "/nodes/"
// both match "/nodes/".
bool isPath(const QString &path, const char *page)
{
    const QLatin1String wanted(page);
    return path == wanted || path + QLatin1Char('/') == wanted;
}

} // namespace

// Seeds the demo user with one paid order, 101, and one unpaid order, 1001, both with no status
// checks yet.
StandInSite::StandInSite(Credentials credentials) : m_credentials(std::move(credentials))
{
    m_orders.append(Order{101, QStringLiteral("demo"), QStringLiteral("Frankfurt node"),
                          QStringLiteral("€9.00"), true, 0});
    m_orders.append(Order{1001, QStringLiteral("demo"), QStringLiteral("Amsterdam node"),
                          QStringLiteral("€9.00"), false, 0});
}

// Builds a one-shot sign-in link: visiting `base` + `path` with the key signs the browser in as
// `user` (see handOff()), and the key is forgotten after its first use.
QString StandInSite::handOffAddress(const QString &base, const QString &user, const QString &path)
{
    // m_serial is shared with session ids, so each key gets a number no other key or session has;
    // the hashed user part only varies the text.
    const QString key = QStringLiteral("k%1x%2").arg(++m_serial).arg(qHash(user) % 100000);
    m_handOffs.insert(key, user);
    // Appends the key as a further query parameter when `path` already has a query, e.g.
    // "/my-account/?a=1" gets "&", "/nodes/" gets "?".
    const QChar separator = path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return base + path + separator + QLatin1String(handOffParameter) + QLatin1Char('=') + key;
}

qint64 StandInSite::addOrder(const QString &user, const QString &node, const QString &total,
                             bool paid)
{
    // Order numbers come from one counter, so each new order gets the next free id.
    const qint64 id = m_nextOrder++;
    m_orders.append(Order{id, user, node, total, paid, 0});
    return id;
}

// Looks the order up by id alone, whoever owns it; an unknown id counts as unpaid.
bool StandInSite::isPaid(qint64 id) const
{
    for (const Order &order : m_orders) {
        if (order.id == id)
            return order.paid;
    }
    return false;
}

// Card payment link for an order, derived from its id alone.
QString StandInSite::cardPaymentAddress(qint64 order)
{
    return QStringLiteral("https://checkout.stripe.com/c/pay/cs_standin_%1").arg(order);
}

// The wallet link embeds walletAddress() for the same order, so both name the same address.
QString StandInSite::walletLink(qint64 order)
{
    return QStringLiteral("https://link.trustwallet.com/send?asset=c0&address=%1&amount=0.00015")
        .arg(walletAddress(order));
}

QString StandInSite::walletAddress(qint64 order)
{
    return QStringLiteral("bc1qstandin%1").arg(order);
}

// Finds an order only when it belongs to `user`; another user's order is treated like an unknown
// one, which keeps users from reaching each other's orders by number.
StandInSite::Order *StandInSite::findOrder(qint64 id, const QString &user)
{
    for (Order &order : m_orders) {
        if (order.id == id && order.user == user)
            return &order;
    }
    return nullptr;
}

// The user whose session the request's cookie names, or empty when signed out; session ids always
// begin with "s", so a missing cookie matches no session.
QString StandInSite::userOf(const StandInRequest &request) const
{
    return m_sessions.value(cookieValue(request, sessionCookie));
}

// Answers the JSON order status for `user`, for order `id`, or without an id for the order the
// loop below picks; each answer counts as one check of that order.
StandInReply StandInSite::orderStatus(const QString &user, std::optional<qint64> id)
{
    Order *order = nullptr;
    if (id) {
        order = findOrder(*id, user);
    } else {
        // Picks the user's last unpaid order, or the last order when all are paid: an unpaid pick
        // is replaced only by a later unpaid one. For the demo orders 101 (paid) and 1001 (unpaid)
        // the pick is 1001.
        for (Order &candidate : m_orders) {
            if (candidate.user == user && (!order || !candidate.paid || order->paid))
                order = &candidate;
        }
    }
    nlohmann::ordered_json body;
    if (!order) {
        // An order the model does not know: unpaid, as the service says of a fresh one.
        const qint64 unknown = id.value_or(0);
        body = {{"id", unknown},
                {"number", std::to_string(unknown)},
                {"paid", false},
                {"total", "9.00"}};
    } else {
        // The check is counted even on a paid order, so `checks` tells how many times this order's
        // status was asked for.
        ++order->checks;
        // With m_paidAfterChecks set to 3, the first two checks of an unpaid order answer unpaid
        // and the third turns it paid for good; zero or less leaves it unpaid however often it is
        // checked.
        if (!order->paid && m_paidAfterChecks > 0 && order->checks >= m_paidAfterChecks)
            order->paid = true;
        body = {{"id", order->id},
                {"number", std::to_string(order->id)},
                {"paid", order->paid},
                {"total", order->total.toStdString()}};
    }
    return StandInReply{200,
                        QByteArray("application/json; charset=UTF-8"),
                        QByteArray::fromStdString(body.dump()),
                        {}};
}

// Routes a site request by path; the first matching rule answers, so the order of the rules below
// matters.
StandInReply StandInSite::page(const StandInRequest &request)
{
    const QUrlQuery query(request.query);
    const QString key = query.queryItemValue(QLatin1String(handOffParameter));
    // A known hand-off key wins over every route, so a hand-off link signs the browser in whatever
    // page it points to; a used or unknown key is ignored and the page is served as usual.
    if (!key.isEmpty() && m_handOffs.contains(key))
        return handOff(request, key);

    const QString path = request.path;
    const QString user = userOf(request);

    if (path == QLatin1String("/"))
        return htmlReply(200,
                         layout(QStringLiteral("Private VPN nodes"),
                                QStringLiteral("<div class=\"mirask-landing-container\">"
                                               "<h1>Your own VPN node</h1><p>A private server "
                                               "with its own address.</p><a class=\"button\" "
                                               "href=\"/nodes/\">See the nodes</a></div>"),
                                user, QStringLiteral("home")));
    if (isPath(path, "/nodes/")) {
        QString grid = QStringLiteral("<h1>Nodes</h1><div class=\"products\">");
        for (const Product &p : products) {
            grid += QStringLiteral(
                        "<div class=\"product\"><div class=\"box-image\">%1</div>"
                        "<h2>%2</h2><div>%3</div><div class=\"price\">%4 / month</div>"
                        "<a class=\"button\" href=\"/checkout/?add-to-cart=%5\">Buy</a></div>")
                        .arg(QString::fromUtf8(p.slug).toUpper(), QString::fromUtf8(p.name),
                             QString::fromUtf8(p.place), QString::fromUtf8(p.price),
                             QString::fromUtf8(p.slug));
        }
        grid += QStringLiteral("</div>");
        return htmlReply(200, layout(QStringLiteral("Nodes"), grid, user, QStringLiteral("shop")));
    }
    if (isPath(path, "/product/trial/"))
        return htmlReply(200,
                         layout(QStringLiteral("Free trial"),
                                QStringLiteral("<h1>Free trial</h1><p>Try a node for three days. "
                                               "Pick a place in the app.</p>"),
                                user));
    // Only the exact checkout page lands here; the order-pay and order-received paths share its
    // prefix but fail isPath and fall through to the rules below.
    if (isPath(path, "/checkout/")) {
        if (user.isEmpty())
            return htmlReply(200, layout(QStringLiteral("Checkout"), signInForm(), user));
        return buy(user, query.queryItemValue(QStringLiteral("add-to-cart")));
    }
    // An order page answers 404 when signed out as well as for an unknown order or one owned by
    // another user.
    if (const auto id = idIn(path, QStringLiteral("/checkout/order-pay/"))) {
        const Order *order = user.isEmpty() ? nullptr : findOrder(*id, user);
        if (!order)
            return htmlReply(404,
                             layout(QStringLiteral("Not found"),
                                    QStringLiteral("<h1>Order not found</h1>"), user));
        // The first arg() fills %1 alone; the second fills %2 to %6 in order. The wallet link is
        // escaped because its query's "&" must become "&amp;" inside an HTML attribute.
        return htmlReply(
            200,
            layout(QStringLiteral("Pay for order"),
                   QStringLiteral(
                       "<h1>Pay for order #%1</h1><p>%2, %3</p>"
                       "<ul class=\"payment-methods\">"
                       "<li><a class=\"button\" id=\"pay-card\" href=\"%4\">Pay by card</a></li>"
                       "<li><a class=\"button\" id=\"pay-wallet\" href=\"%5\">Open Trust "
                       "Wallet</a></li>"
                       "<li><a class=\"button\" id=\"pay-bitcoin\" "
                       "href=\"bitcoin:%6?amount=0.00015\">Pay with a Bitcoin wallet</a></li>"
                       "</ul><p>Questions? <a href=\"mailto:support@mirask.example\">Write to "
                       "us</a>.</p>")
                       .arg(order->id)
                       .arg(escaped(order->node), escaped(order->total),
                            cardPaymentAddress(order->id), escaped(walletLink(order->id)),
                            walletAddress(order->id)),
                   user));
    }
    if (const auto id = idIn(path, QStringLiteral("/checkout/order-received/"))) {
        const Order *order = user.isEmpty() ? nullptr : findOrder(*id, user);
        if (!order)
            return htmlReply(404,
                             layout(QStringLiteral("Not found"),
                                    QStringLiteral("<h1>Order not found</h1>"), user));
        return htmlReply(
            200,
            layout(QStringLiteral("Order received"),
                   QStringLiteral("<h1>Order received</h1><p class=\"notice\">Thank you. "
                                  "Order #%1 has been received.</p>")
                       .arg(order->id),
                   user));
    }
    // Log-out is matched before the account prefix rule, otherwise that rule would answer it with
    // a plain account page.
    if (isPath(path, "/my-account/customer-logout/"))
        return signOut(request);
    // Only a POST to the account page signs in; a GET of the same page falls through to the
    // account page rule below.
    if (isPath(path, "/my-account/") && request.method == "POST")
        return signIn(request);
    // Every other account path gets the account frame; accountPage() shows the sign-in form
    // instead when nobody is signed in.
    if (path.startsWith(QLatin1String("/my-account"))) {
        const QString content = accountPage(user, path);
        return htmlReply(200,
                         layout(QStringLiteral("My account"), content, user,
                                QStringLiteral("woocommerce-account")));
    }
    // Any path no rule matched answers 404 with a full site page, so the header menu still shows.
    return htmlReply(404,
                     layout(QStringLiteral("Page not found"),
                            QStringLiteral("<h1>Page not found</h1><p>Nothing lives at this "
                                           "address.</p>"),
                            user, QStringLiteral("error404")));
}

// Creates a session for `user` and redirects to `location` with the cookie that names it.
StandInReply StandInSite::startSession(const QString &user, const QString &location)
{
    const QString session = QStringLiteral("s%1x%2").arg(++m_serial).arg(qHash(user) % 100000);
    m_sessions.insert(session, user);
    // Max-Age 86400 seconds keeps the cookie for one day; HttpOnly keeps page scripts from reading
    // it.
    const QByteArray cookie = QByteArray(sessionCookie) + '=' + session.toUtf8()
        + "; Path=/; Max-Age=86400; HttpOnly; SameSite=Lax";
    return redirect(location, cookie);
}

// Turns a hand-off key into a session and redirects to the same page without the key, keeping the
// rest of the query, e.g. "/my-account/?a=1&<key>" redirects to "/my-account/?a=1".
StandInReply StandInSite::handOff(const StandInRequest &request, const QString &key)
{
    QUrlQuery rest(request.query);
    rest.removeAllQueryItems(QLatin1String(handOffParameter));
    QString location = request.path;
    if (!rest.isEmpty())
        location += QLatin1Char('?') + rest.toString(QUrl::FullyEncoded);
    // take() removes the key, so a second visit with the same link no longer signs in.
    return startSession(m_handOffs.take(key), location);
}

// Checks the posted form against the credentials check; a good pair starts a session and redirects
// to the dashboard, a bad one shows the form again with a notice.
StandInReply StandInSite::signIn(const StandInRequest &request)
{
    QString body = QString::fromUtf8(request.body);
    // Form bodies encode spaces as "+", which QUrlQuery does not decode; turning them into spaces
    // before percent-decoding leaves a real "+" (sent as "%2B") intact.
    body.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QUrlQuery form(body);
    const QString user = form.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
    const QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    // Without a credentials check every sign-in is refused.
    if (!m_credentials || !m_credentials(user, password)) {
        return htmlReply(200,
                         layout(QStringLiteral("My account"),
                                QStringLiteral("<p class=\"notice\">Unknown user name or wrong "
                                               "password.</p>")
                                    + signInForm(),
                                QString(), QStringLiteral("woocommerce-account")));
    }
    return startSession(user, QStringLiteral("/my-account/"));
}

// Forgets the cookie's session, if any, and tells the browser to drop the cookie at once with
// Max-Age=0; a request without a session still gets the redirect.
StandInReply StandInSite::signOut(const StandInRequest &request)
{
    m_sessions.remove(cookieValue(request, sessionCookie));
    return redirect(QStringLiteral("/my-account/"),
                    QByteArray(sessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax");
}

// Creates an unpaid order for the product with this slug and sends the browser to its payment
// page; an unknown or missing slug creates nothing and goes back to the catalogue.
StandInReply StandInSite::buy(const QString &user, const QString &product)
{
    for (const Product &p : products) {
        if (product == QLatin1String(p.slug)) {
            const qint64 id =
                addOrder(user, QString::fromUtf8(p.name), QString::fromUtf8(p.price), false);
            return redirect(QStringLiteral("/checkout/order-pay/%1/").arg(id));
        }
    }
    return redirect(QStringLiteral("/nodes/"));
}

// Lists the user's orders newest first, unpaid ones with a Pay button; a user without orders gets
// a notice instead of an empty table.
QString StandInSite::ordersTable(const QString &user) const
{
    QString rows;
    for (auto it = m_orders.crbegin(); it != m_orders.crend(); ++it) {
        if (it->user != user)
            continue;
        const QString pay = it->paid
            ? QString()
            : QStringLiteral(" <a class=\"button\" href=\"/checkout/order-pay/%1/\">Pay</a>")
                  .arg(it->id);
        // The first arg() fills both %1 places with the id; the second fills %2 to %6.
        rows +=
            QStringLiteral(
                "<tr><td>#%1</td><td>%2</td><td class=\"%3\">%4</td><td>%5</td>"
                "<td><a class=\"button\" href=\"/my-account/view-order/%1/\">View</a>%6</td></tr>")
                .arg(it->id)
                .arg(escaped(it->node),
                     it->paid ? QStringLiteral("status-paid") : QStringLiteral("status-pending"),
                     it->paid ? QStringLiteral("Processing") : QStringLiteral("Pending payment"),
                     escaped(it->total), pay);
    }
    if (rows.isEmpty())
        return QStringLiteral("<p class=\"notice\">No order has been made yet.</p>");
    return QStringLiteral("<table class=\"shop_table my_account_orders\"><thead><tr><th>Order</th>"
                          "<th>Node</th><th>Status</th><th>Total</th><th></th></tr></thead><tbody>")
        + rows + QStringLiteral("</tbody></table>");
}

// One order's details; the Pay now link appears only while the order is unpaid.
QString StandInSite::orderView(const Order &order) const
{
    QString html =
        QStringLiteral(
            "<h2>Order #%1</h2><p>%2 - %3</p><p>Status: <span class=\"%4\">%5</span></p>")
            .arg(order.id)
            .arg(escaped(order.node), escaped(order.total),
                 order.paid ? QStringLiteral("status-paid") : QStringLiteral("status-pending"),
                 order.paid ? QStringLiteral("Processing") : QStringLiteral("Pending payment"));
    if (!order.paid)
        html += QStringLiteral(
                    "<p><a class=\"button\" href=\"/checkout/order-pay/%1/\">Pay now</a></p>")
                    .arg(order.id);
    return html;
}

// Builds the account area for `path`: the sign-in form when signed out, otherwise the side menu
// and the content for that page.
QString StandInSite::accountPage(const QString &user, const QString &path)
{
    if (user.isEmpty())
        return signInForm();
    QString content;
    if (isPath(path, "/my-account/")) {
        content =
            QStringLiteral(
                "<p>Hello <strong>%1</strong> (not %1? <a "
                "href=\"/my-account/customer-logout/?_wpnonce=5f2a\">Log out</a>)</p>"
                "<p>From your account dashboard you can view your <a "
                "href=\"/my-account/orders/\">recent orders</a> "
                "and <a href=\"/my-account/edit-account/\">edit your account details</a>.</p>")
                .arg(escaped(user));
    } else if (isPath(path, "/my-account/orders/")) {
        content = ordersTable(user);
    } else if (isPath(path, "/my-account/downloads/")) {
        content = QStringLiteral("<p class=\"notice\">No downloads available yet.</p>");
    } else if (isPath(path, "/my-account/edit-account/")) {
        content = QStringLiteral("<form method=\"post\" action=\"/my-account/edit-account/\">"
                                 "<label for=\"first\">First name</label><input id=\"first\" "
                                 "name=\"first\" value=\"Demo\">"
                                 "<label for=\"email\">Email address</label><input id=\"email\" "
                                 "name=\"email\" value=\"%1@mirask.example\">"
                                 "<p><button type=\"submit\">Save changes</button></p></form>")
                      .arg(escaped(user));
    } else if (const auto id = idIn(path, QStringLiteral("/my-account/view-order/"))) {
        // The user is passed along, so an order of another user gives the same notice as an
        // unknown number.
        const Order *order = findOrder(*id, user);
        // The shop answers an order of someone else, or none, with a notice on its page.
        content =
            order ? orderView(*order) : QStringLiteral("<p class=\"notice\">Invalid order.</p>");
    } else {
        content = QStringLiteral("<p class=\"notice\">Nothing lives at this address.</p>");
    }
    return QStringLiteral("<h1>My account</h1><div class=\"woocommerce\">") + accountMenu()
        + QStringLiteral("<div class=\"woocommerce-MyAccount-content\">") + content
        + QStringLiteral("</div></div>");
}
