#pragma once

#include "connection_view_state.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// The state of the connection card of one profile: its flags, colour and status text, what
// its power control and a tap on the card do, and the texts of its renewal prompt. It keeps
// no data of its own; see ConnectionViewState for what notifies when.
class MiniConnectCardState : public ConnectionViewState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool inactive READ inactive NOTIFY profileChanged FINAL)
    Q_PROPERTY(bool blocked READ blocked NOTIFY stageChanged FINAL)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString cardName READ cardName NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString renewTitle READ renewTitle NOTIFY profileChanged FINAL)
    Q_PROPERTY(QString renewBody READ renewBody NOTIFY profileChanged FINAL)
    Q_PROPERTY(QString renewButton READ renewButton NOTIFY profileChanged FINAL)

public:
    // What the card shows at one stage.
    struct Look
    {
        bool blocked = false;
        QColor colour;
        QString text;
        PowerAction power = PowerAction::None;
    };
    static Look look(const Profile &profile, const Flags &flags, const QString &stage);

    // The service has stopped the node: a status other than "active" (trimmed, any case).
    static bool inactive(const Profile &profile);

    // The renewal prompt and the page it opens.
    static QString renewTitle(const Profile &profile);
    static QString renewBody(const Profile &profile);
    static QString renewButton(const Profile &profile);
    static QString orderTitle(const Profile &profile);
    // The profile's renewal path when it begins with "/", else its order's page.
    static QString orderPath(const Profile &profile);

    using ConnectionViewState::ConnectionViewState;

    bool inactive() const { return inactive(profile()); }
    bool blocked() const { return currentLook().blocked; }
    PowerAction powerAction() const override;
    QColor statusColor() const;
    QString statusText() const;
    // The card's accessible name: the profile and what a tap on the card does.
    QString cardName() const;
    QString renewTitle() const { return renewTitle(profile()); }
    QString renewBody() const { return renewBody(profile()); }
    QString renewButton() const { return renewButton(profile()); }

    // A tap anywhere on the card but an acting power control: the renewal prompt when the
    // card is blocked, else the profile's statistics screen over the current page.
    Q_INVOKABLE void tapCard();
    // A power control without an action lets the tap through to the card.
    void tapPower() override;
    // Opens the page that renews or orders the node; the profile list reloads after it.
    Q_INVOKABLE void openOrder();

signals:
    // The view opens the renewal prompt.
    void renewRequested();

protected:
    void renew() override { emit renewRequested(); }

private:
    Look currentLook() const;
};
