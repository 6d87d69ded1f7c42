#pragma once

#include "core/profile.h"
#include "core/stats.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the connection card and the statistics screen both show of one profile, derived from
// the profile and from Connector's observable values. Each property notifies only when the
// value it depends on changes, so only the part bound to it redraws:
// - stageChanged: every change of Connector.stage (the view's flags, colours, texts),
// - sampleChanged: every new traffic sample, and on stage changes,
// - downHistoryChanged / upHistoryChanged: every new history, and on stage changes,
// - realIpChanged: every change of the own address,
// - pevIpChanged: when the server's address is known.
// Everything notifies when the profile is replaced.
class ConnectionViewState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(Profile profile READ profile WRITE setProfile NOTIFY profileChanged FINAL)
    Q_PROPERTY(QString server READ server NOTIFY profileChanged FINAL)
    Q_PROPERTY(bool active READ active NOTIFY stageChanged FINAL)
    Q_PROPERTY(bool connected READ connected NOTIFY stageChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY stageChanged FINAL)
    Q_PROPERTY(PowerAction powerAction READ powerAction NOTIFY stageChanged FINAL)
    Q_PROPERTY(bool powerActs READ powerActs NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString powerName READ powerName NOTIFY stageChanged FINAL)
    Q_PROPERTY(QList<double> downHistory READ downHistory NOTIFY downHistoryChanged FINAL)
    Q_PROPERTY(QList<double> upHistory READ upHistory NOTIFY upHistoryChanged FINAL)
    Q_PROPERTY(QString downTotal READ downTotal NOTIFY sampleChanged FINAL)
    Q_PROPERTY(QString upTotal READ upTotal NOTIFY sampleChanged FINAL)
    Q_PROPERTY(QString realIp READ realIp NOTIFY realIpChanged FINAL)
    Q_PROPERTY(QString pevIp READ pevIp NOTIFY pevIpChanged FINAL)

public:
    // What a tap on the power control does.
    enum class PowerAction { None, Connect, Disconnect, Renew };
    Q_ENUM(PowerAction)

    // The flags of one profile at one stage.
    struct Flags
    {
        bool active = false;
        bool connected = false;
        bool busy = false; // "connecting" or "disconnecting"
    };
    static Flags flags(bool active, const QString &stage);

    explicit ConnectionViewState(QObject *parent = nullptr);

    Profile profile() const { return m_profile; }
    void setProfile(const Profile &profile);
    // The server as "host:port", the host alone or "-": the query of the place line.
    QString server() const { return m_server; }

    Flags flags() const;
    bool active() const { return flags().active; }
    bool connected() const { return flags().connected; }
    bool busy() const { return flags().busy; }
    virtual PowerAction powerAction() const = 0;
    bool powerActs() const { return powerAction() != PowerAction::None; }
    // The power control's accessible name: what a tap does.
    QString powerName() const;

    // The current sample while the profile is active, else the zero sample.
    const Stats &sample() const;
    QList<double> downHistory() const;
    QList<double> upHistory() const;
    QString downTotal() const;
    QString upTotal() const;
    QString realIp() const;
    // The server's host until its address is known, then the address; "-" without one.
    QString pevIp() const { return m_pevIp; }

    // Runs the power control's action, if it has one.
    Q_INVOKABLE virtual void tapPower();

signals:
    void profileChanged();
    void stageChanged();
    void sampleChanged();
    void downHistoryChanged();
    void upHistoryChanged();
    void realIpChanged();
    void pevIpChanged();

protected:
    // A renewal prompt for the views that have one.
    virtual void renew() { }

private:
    void onStage();
    void setPevIp(const QString &address);
    // Asks for the server's address again: shared and at once once known, and after a failed
    // resolution a new one.
    void lookUpServer();

    Profile m_profile;
    QString m_server = QStringLiteral("-");
    QString m_pevIp = QStringLiteral("-");
    int m_lookups = 0;
};
