/*
 * Decides the connection card's look from the profile's status and the shared stage flags, and
 * builds the texts of the renewal prompt. look is a pure function of the profile, the flags and
 * the stage. Every instance getter goes through currentLook, so colour, text, power action and
 * blocked come from the same rule. A blocked card turns taps on the card and on the power control
 * into renewRequested. Otherwise taps connect, disconnect, or open the statistics screen through
 * the Navigator.
 */
#include "mini_connect_card_state.h"

#include "core/connector.h"
#include "screens/app/navigator.h"
#include "screens/web/web_pages.h"

#include <QUrl>
#include <QVariantMap>

namespace {

const QColor red(0xFF, 0x4D, 0x6D);
const QColor green(0x00, 0xFF, 0x9C);
const QColor purple(0xA8, 0x55, 0xF7);
const QColor cyan(0x00, 0xF0, 0xFF);

const char *const statsScreen = "qrc:/qt/qml/Mirask/screens/connection/StatsScreen.qml";

QString trimmedStatus(const Profile &profile)
{
    // A missing status reads as empty, and spaces around it are ignored.
    return profile.status.value_or(QString()).trimmed();
}

bool expired(const Profile &profile)
{
    return trimmedStatus(profile).toLower() == QLatin1String("expired");
}

} // namespace

bool MiniConnectCardState::inactive(const Profile &profile)
{
    const QString status = trimmedStatus(profile).toLower();
    // No status counts as active: only a non-empty status other than "active" makes the profile
    // inactive, so " Paused " is inactive and " ACTIVE " is not.
    return !status.isEmpty() && status != QLatin1String("active");
}

MiniConnectCardState::Look MiniConnectCardState::look(const Profile &profile, const Flags &flags,
                                                      const QString &stage)
{
    Look l;
    // A stopped profile blocks the card only while no connection is up or in progress, so a
    // running session can still be disconnected.
    l.blocked = inactive(profile) && !flags.connected && !flags.busy;
    if (l.blocked) {
        l.colour = red;
        l.power = PowerAction::Renew;
        if (profile.trial) {
            l.text = QStringLiteral("TRIAL ENDED");
        } else {
            // The stored status is shown upper-cased, followed by the expiry after a middle dot
            // when there is one.
            l.text = profile.status.value_or(QString()).toUpper();
            const QString expiry = profile.expiry.value_or(QString());
            if (!expiry.isEmpty())
                l.text += QStringLiteral(" \u00B7 ") + expiry;
        }
    } else if (flags.connected) {
        l.colour = green;
        l.text = QStringLiteral("CONNECTED");
        l.power = PowerAction::Disconnect;
    } else if (flags.busy) {
        l.colour = purple;
        // While busy the stage name itself is shown and the power control has no action, so a tap
        // on it falls through to the card.
        l.text = stage.toUpper();
        l.power = PowerAction::None;
    } else {
        l.colour = cyan;
        l.text = QStringLiteral("DISCONNECTED");
        l.power = PowerAction::Connect;
    }
    return l;
}

MiniConnectCardState::Look MiniConnectCardState::currentLook() const
{
    return look(profile(), flags(), Connector::instance()->stage());
}

ConnectionViewState::PowerAction MiniConnectCardState::powerAction() const
{
    return currentLook().power;
}

QColor MiniConnectCardState::statusColor() const
{
    return currentLook().colour;
}

QString MiniConnectCardState::statusText() const
{
    return currentLook().text;
}

QString MiniConnectCardState::cardName() const
{
    // Example: a blocked trial profile named "Home" reads "Home, TRIAL ENDED: renew".
    const QString what = blocked() ? QStringLiteral("renew") : QStringLiteral("show statistics");
    return profile().name + QStringLiteral(", ") + statusText() + QStringLiteral(": ") + what;
}

QString MiniConnectCardState::renewTitle(const Profile &profile)
{
    if (profile.trial)
        return QStringLiteral("Your free trial has ended");
    if (expired(profile))
        return QStringLiteral("Service expired");
    // Any other status is shown trimmed, in its stored case, after "Service ".
    return QStringLiteral("Service ") + trimmedStatus(profile);
}

QString MiniConnectCardState::renewBody(const Profile &profile)
{
    if (profile.trial)
        return QStringLiteral("Thanks for trying MIRASK! Order your own dedicated node to keep "
                              "going: your own private server and IP, on all your devices.");
    const QString expiry = profile.expiry.value_or(QString()).trimmed();
    QString first;
    // Without an expiry the body cannot say when the node stopped, so it uses a general sentence;
    // with one it says expired or paused, and on which day.
    if (expiry.isEmpty())
        first = QStringLiteral("This PEV is not active right now. ");
    else
        first = QStringLiteral("This PEV ")
            + (expired(profile) ? QStringLiteral("expired") : QStringLiteral("was paused"))
            + QStringLiteral(" on ") + expiry + QStringLiteral(". ");
    return first
        + QStringLiteral("Renew it to switch it back on. Your server and profile stay the same.");
}

QString MiniConnectCardState::renewButton(const Profile &profile)
{
    return profile.trial ? QStringLiteral("Order a node") : QStringLiteral("Renew now");
}

QString MiniConnectCardState::orderTitle(const Profile &profile)
{
    return profile.trial ? QStringLiteral("Order a node") : QStringLiteral("Renew your PEV");
}

QString MiniConnectCardState::orderPath(const Profile &profile)
{
    // Only a renewal path starting with "/" is used; any other path, or none, falls back to the
    // order page built from the profile id.
    if (profile.renew && profile.renew->startsWith(QLatin1Char('/')))
        return *profile.renew;
    return QStringLiteral("/my-account/view-order/") + QString::number(profile.id)
        + QLatin1Char('/');
}

void MiniConnectCardState::tapCard()
{
    if (blocked()) {
        // A blocked card never opens the statistics screen; the view shows the prompt instead.
        emit renewRequested();
        return;
    }
    QVariantMap properties;
    properties.insert(QStringLiteral("profile"), QVariant::fromValue(profile()));
    // The statistics screen receives the profile as its `profile` property.
    Navigator::instance()->open(QUrl(QString::fromLatin1(statsScreen)), properties);
}

void MiniConnectCardState::tapPower()
{
    if (powerAction() == PowerAction::None)
        tapCard();
    else
        ConnectionViewState::tapPower();
}

void MiniConnectCardState::openOrder()
{
    openWebPage(orderTitle(profile()), orderPath(profile()));
}
