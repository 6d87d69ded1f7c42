#pragma once

#include "standin_server.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The service's web site as the stand-in serves it: the node shop, checkout and card or
// wallet payment links, the account pages with their menus, the orders, a sign-out link, and
// the signed-in hand-off. Its pages follow the site's conventions the app relies on: the body
// class "logged-in" only while signed in, the hand-off address contains "pev_app_login"
// until it has signed the browser in (a session cookie) and redirected to the asked path,
// order pages live under "/view-order/" and "/order-received/".
//
// A browser signs in with the account form of "/my-account/" too, so the site can be browsed
// outside the app.
//
// Orders: the demo account has a paid order 101 and an unpaid order 1001; "Buy" in the shop
// adds an unpaid one. An unpaid order reports itself paid from its paidAfterChecks-th status
// check on (3 unless set), so a watched card payment completes on its own.
class StandInSite
{
public:
    static constexpr auto sessionCookie = "mirask_standin_session";
    static constexpr auto handOffParameter = "pev_app_login";

    // Whether a user name and password belong to an account of the stand-in.
    using Credentials = std::function<bool(const QString &user, const QString &password)>;

    explicit StandInSite(Credentials credentials);

    // A one-time signed-in address of `path` for `user`.
    QString handOffAddress(const QString &base, const QString &user, const QString &path);
    // The answer to a request for a page of the site.
    StandInReply page(const StandInRequest &request);
    // The answer of the order-status call for `user`: the order asked for, or without an id
    // the newest unpaid order of the user (the newest order when all are paid).
    StandInReply orderStatus(const QString &user, std::optional<qint64> id);

    void setPaidAfterChecks(int checks) { m_paidAfterChecks = checks; }
    // Adds an order for `user` and gives its id.
    qint64 addOrder(const QString &user, const QString &node, const QString &total, bool paid);
    bool isPaid(qint64 id) const;
    // The card-payment provider's page of an order, and a wallet's universal link and payment
    // address for it: links the site shows, never loaded by the app.
    static QString cardPaymentAddress(qint64 order);
    static QString walletLink(qint64 order);
    static QString walletAddress(qint64 order);

private:
    struct Order
    {
        qint64 id = 0;
        QString user;
        QString node;
        QString total;
        bool paid = false;
        int checks = 0;
    };

    Order *findOrder(qint64 id, const QString &user);
    QString userOf(const StandInRequest &request) const;
    StandInReply startSession(const QString &user, const QString &location);
    StandInReply handOff(const StandInRequest &request, const QString &key);
    StandInReply signIn(const StandInRequest &request);
    StandInReply signOut(const StandInRequest &request);
    StandInReply buy(const QString &user, const QString &product);
    QString accountPage(const QString &user, const QString &path);
    QString ordersTable(const QString &user) const;
    QString orderView(const Order &order) const;

    Credentials m_credentials;
    QHash<QString, QString> m_handOffs; // one-time key -> user
    QHash<QString, QString> m_sessions; // session cookie value -> user
    QList<Order> m_orders;
    qint64 m_nextOrder = 1042;
    quint64 m_serial = 0;
    int m_paidAfterChecks = 3;
};
