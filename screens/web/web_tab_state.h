#pragma once

#include "screens/app/screen_clock.h"
#include "web_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <vector>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The state of one WebTab: a page of the service's site, signed in through a fresh signed-in
// address on every load, trimmed of the site's header and menus, checked for the user being
// signed in, and deciding every navigation of its page. A card payment the page starts goes
// to the system browser while the tab watches the order until the service reports it paid.
//
// QML inputs: `path` (the tab's page, e.g. "/nodes/") and `view` (its WebEngineView). The
// state starts when both are set and lives as long as the tab (off screen too). Its owner
// connects logoutRequested() where a sign-out inside the page means signing out; elsewhere a
// sign-out address is only blocked.
class WebTabState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged FINAL)
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged FINAL)
    Q_PROPERTY(bool watching READ watching NOTIFY watchingChanged FINAL)

public:
    // Milliseconds of a clock that does not jump.
    using Clock = std::function<qint64()>;
    // Shows the payment confirmation over the tab's window; completes when it is closed.
    using PaymentPrompt =
        std::function<QCoro::Task<>(QPointer<QQuickItem> over, QString number, QString total)>;

    struct Timing
    {
        std::chrono::milliseconds pollInterval{4'000};
        // The n-th reload after a signed-out page waits n times this.
        std::chrono::milliseconds signInRetryStep{400};
    };
    static constexpr int maxSignInRetries = 2;
    // A second card payment within this time of the first is ignored.
    static constexpr std::chrono::seconds payGuard{3};
    static constexpr std::chrono::minutes watchLimit{30};
    static constexpr std::chrono::seconds walletMessageTime{6};
    static constexpr std::chrono::seconds paymentMessageTime{4};

    static const QString loadFailedText;
    static const QString walletFailedText;
    static const QString browserFailedText;
    static const QString notPaidYetText;
    static const QString ordersPath;

    explicit WebTabState(QObject *parent = nullptr);
    ~WebTabState() override;

    // Test seams for states made from now on: clock, timing, the confirmation and where the
    // timers come from (the system's clock when null).
    static void setDefaultsForTests(Clock clock, Timing timing, PaymentPrompt prompt,
                                    ScreenClock *timers = nullptr);
    static void resetDefaultsForTests();
    // Drives the tab through this controller instead of the view's (before start()).
    void setController(std::unique_ptr<WebController> controller);
    // Sets the tab up: life-cycle notices, the navigation handler and the first load. QML
    // calls it once path and view are set; a test calls it after setController().
    void start();

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);
    QString error() const { return _error; }
    int progress() const { return _progress; }
    bool watching() const { return _watchStart.has_value(); }

    // Loads `path` (the tab's own when none) through a new signed-in address. Never throws:
    // a failure shows the error text.
    QCoro::Task<> load(std::optional<QString> path = std::nullopt);
    // Reloads the tab's own page unless the view shows it already (or shows nothing).
    QCoro::Task<> resetToHome();
    // Goes back one page when the view can; true when it did.
    QCoro::Task<bool> goBackIfPossible();
    // Removes the cookies of every web view; never throws.
    QCoro::Task<> clearSession();

    // The app came back to the foreground: a watch checks the order at once.
    void applicationActivated();
    // A page asked for a new window (`byUser`: on the user's click): it opens in this view.
    Q_INVOKABLE void openNewWindow(const QUrl &address, bool byUser = false);
    // "Retry" under the error text: the tab's own page.
    Q_INVOKABLE void retry();
    // "I've paid" on the paying banner.
    Q_INVOKABLE void confirmPaid();
    // "Stop waiting" on the paying banner: back to the orders page.
    Q_INVOKABLE void stopWaiting();

    // For tests.
    int signInRetries() const { return _signInRetries; }
    std::optional<qint64> orderId() const { return _orderId; }
    bool checking() const { return _checking; }
    bool polling() const;
    WebController *controller() const { return _controller.get(); }

    void classBegin() override;
    void componentComplete() override;

signals:
    void pathChanged();
    void viewChanged();
    void errorChanged();
    void progressChanged();
    void watchingChanged();
    // A sign-out address was blocked in the page.
    void logoutRequested();
    // A transient message for the user, shown for `milliseconds`.
    void message(const QString &text, int milliseconds);

private:
    qint64 now() const;
    void setError(const QString &error);
    void setWatchStart(std::optional<qint64> start);
    void showMessage(const QString &text, std::chrono::milliseconds time);
    void endPolling();

    bool _decide(const QString &address, bool mainFrame, bool byUser);
    void _pageStarted(const QString &address);
    void _pageFinished(const QString &address);
    void _progressed(int percent);
    QCoro::Task<> _checkLoggedIn(QString address);
    void _watchOrders(const QString &address);
    QCoro::Task<> _openExternal(QString address);
    QCoro::Task<> _payInBrowser(QUrl address);
    QCoro::Task<> _checkPayment(bool userAsked = false);
    void _stopWatching();
    QCoro::Task<> _cancelWatching();

    QString m_path;
    QPointer<QQuickItem> m_view;
    bool m_building = false;
    bool m_started = false;
    Clock m_clock;
    Timing m_timing;
    PaymentPrompt m_paymentPrompt;
    ScreenClock *m_timers;

    std::unique_ptr<WebController> _controller;
    int _signInRetries = 0;
    int _progress = 0;
    QString _error;
    std::optional<qint64> _watchStart;
    std::optional<qint64> _orderId;
    ScreenClock::Handle _pollTimer;
    // One reload for each signed-out answer (two at most), each after its own wait.
    std::vector<ScreenClock::Handle> _retryTimers;
    bool _checking = false;
};
