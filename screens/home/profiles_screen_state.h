#pragma once

#include "core/profile.h"
#include "screens/app/screen_clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The state of the profile list, the Home tab: the account's profiles as loaded last, the
// failure text shown while nothing is loaded, and the reloads that keep the list fresh (every
// minute, and a burst after every change signal or return to the foreground). It also owns
// the user's sign-out.
//
// Made with the home shell and living as long as it (also while another tab shows); made,
// it starts the connection core and loads at once. QML input: `view`, the screen's item (the
// sign-out after a lost sign-in waits for its window's next frame). loggedOut() asks the
// shell to sign out of all its tabs.
class ProfilesScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged FINAL)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged FINAL)
    Q_PROPERTY(QVariantList profiles READ profileValues NOTIFY profilesChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY bodyChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged FINAL)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged FINAL)

public:
    // What shows below the top bar, in this order of precedence: a loaded list (with
    // profiles, or the offer when it is empty), else the failure text, else progress.
    enum class Body { Progress, List, Offer, Error };
    Q_ENUM(Body)

    using ProfilesCall = std::function<QCoro::Task<QList<Profile>>()>;
    // Opens the trial picker and completes when it has closed, with its result or none.
    using PickerCall = std::function<QCoro::Task<std::optional<QVariant>>()>;

    static constexpr std::chrono::seconds pollPeriod{60};
    // The silent reloads after a change signal, from the signal on.
    static constexpr std::array<std::chrono::seconds, 5> burst{
        std::chrono::seconds(0), std::chrono::seconds(6), std::chrono::seconds(15),
        std::chrono::seconds(30), std::chrono::seconds(60)};
    static constexpr std::chrono::seconds trialMessageTime{4};
    static constexpr auto networkError = "Network error. Pull down or tap refresh to try again.";
    static constexpr auto trialPicker = "qrc:/qt/qml/Mirask/screens/trial/TrialPickerScreen.qml";

    // Test seams for states made from now on: the clock, the profiles call and the picker
    // (defaults: the system clock, Api::profiles and the trial picker page).
    static void setDefaultsForTests(ScreenClock *clock, ProfilesCall profiles, PickerCall picker);
    static void resetDefaultsForTests();

    explicit ProfilesScreenState(QObject *parent = nullptr);
    ~ProfilesScreenState() override;

    // The list's change signature: per profile its id, status, expiry, trial flag and the
    // length of its configuration, so that a reload that changes none of these redraws
    // nothing.
    static QString _sig(const QList<Profile> &profiles);

    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    Body body() const;
    const std::optional<QList<Profile>> &profilesShown() const { return _profiles; }
    QVariantList profileValues() const;
    QString error() const { return _error.value_or(QString()); }
    bool loading() const { return _loading; }
    bool refreshing() const { return m_refreshing; }
    bool polling() const { return bool(_pollTimer); }

    // Loads the list; never throws. A load while one runs is dropped.
    QCoro::Task<> load(bool silent = false);
    // A burst of silent reloads: now, and 6, 15, 30 and 60 s from now; an earlier burst's
    // pending reloads are cancelled.
    void _checkSoon();
    void _onSignal();
    // The application's life-cycle: a return to the foreground (active again after having
    // been active once) starts a burst.
    void _onLifecycle(Qt::ApplicationState state);
    // Disconnects, deletes the stored token, then asks the shell to sign out.
    QCoro::Task<> logout();
    // Opens the trial picker; after it closes, asks for a reload burst and announces a trial
    // being set up.
    QCoro::Task<> startTrial();

    // For QML.
    Q_INVOKABLE void reload();        // the refresh control
    Q_INVOKABLE void pullToRefresh(); // `refreshing` until the load has ended
    Q_INVOKABLE void signOut();       // "Log out"
    Q_INVOKABLE void openTrial();     // "Start free trial"
    Q_INVOKABLE void showNodes();     // "Get a premium node"

    void classBegin() override { }
    void componentComplete() override;

signals:
    void viewChanged();
    void bodyChanged();
    void profilesChanged();
    void loadingChanged();
    void refreshingChanged();
    // The sign-out has deleted the token: the shell signs out of all tabs.
    void loggedOut();
    // A transient message for the user, shown for `milliseconds`.
    void message(const QString &text, int milliseconds);

private:
    QCoro::Task<> refreshByHand();
    void setLoading(bool loading);
    void setRefreshing(bool refreshing);
    void setError(std::optional<QString> error);
    void setProfiles(QList<Profile> profiles);
    void signOutAfterFrame();

    QPointer<QQuickItem> m_view;
    ScreenClock *m_clock;
    ProfilesCall m_profilesCall;
    PickerCall m_pickerCall;
    bool m_refreshing = false;
    bool m_created = false;
    bool m_seenActive = false;

    std::optional<QList<Profile>> _profiles;
    std::optional<QString> _error;
    bool _loading = false;
    ScreenClock::Handle _pollTimer;
    std::vector<ScreenClock::Handle> _burstTimers;
    ScreenClock::Handle _signOutFrame;
};
