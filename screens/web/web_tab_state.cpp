/*
 * Drives one web tab. Each load asks the service for a signed-in address and hands it to the
 * controller. Page events inject the trim, sign-out and sign-in-check scripts, and every
 * navigation goes through _decide, which answers at once and queues any follow-up. A card payment
 * opens outside the app, sets the watch start and polls the order status on a timer until the
 * order is paid, the watch limit passes or the user stops waiting. Asynchronous steps hold a
 * QPointer to the state and return when it is gone.
 */
#include "web_tab_state.h"

#include "core/api.h"
#include "core/completion.h"
#include "core/errors.h"
#include "core/platform_services.h"
#include "quick_web_controller.h"
#include "screens/payment/payment_received_dialog.h"
#include "web_navigation.h"
#include "web_scripts.h"

#include <QDebug>
#include <QGuiApplication>
#include <QTimer>
#include <exception>

const QString WebTabState::loadFailedText =
    QStringLiteral("Could not load this page. Check your connection.");
const QString WebTabState::walletFailedText = QStringLiteral(
    "No wallet app on this device can open this payment. Copy the address and amount instead, "
    "or scan the QR code with a wallet on another device.");
const QString WebTabState::browserFailedText =
    QStringLiteral("Could not open the browser for the card payment. Please try again.");
const QString WebTabState::notPaidYetText = QStringLiteral(
    "The payment has not arrived yet. If you finished paying, it can take a few seconds.");
const QString WebTabState::ordersPath = QStringLiteral("/my-account/orders/");

namespace {

// A steady clock, so a watch's elapsed time never goes negative when the wall clock changes.
qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The payment confirmation over the window that shows `over`, until its button closes it.
QCoro::Task<> showPaymentReceived(QPointer<QQuickItem> over, QString number, QString total)
{
    // With no item to show over, or no dialog made, the prompt completes at once.
    PaymentReceivedState *dialog =
        over ? PaymentReceivedDialog::show(over, number, total) : nullptr;
    if (!dialog)
        co_return;
    // Both connections complete the same completion, so whichever comes first ends the wait.
    Completion closed;
    QObject::connect(dialog, &PaymentReceivedState::closed, &closed, &Completion::complete);
    // A window that goes away takes the dialog with it.
    QObject::connect(dialog, &QObject::destroyed, &closed, &Completion::complete);
    co_await closed.wait(std::chrono::milliseconds(-1));
}

// Process-wide values that each new state copies in its constructor; a state keeps the seams it
// was made with, even after tests replace them.
struct Defaults
{
    WebTabState::Clock clock = steadyMilliseconds;
    WebTabState::Timing timing;
    WebTabState::PaymentPrompt prompt = showPaymentReceived;
    ScreenClock *timers = nullptr;
};

Defaults &defaults()
{
    static Defaults values;
    return values;
}

// Whether the opener opened the address; its failure counts as not opened.
QCoro::Task<bool> openOutside(QUrl address)
{
    try {
        // Exceptions from the opener are logged with only the scheme and turned into false.
        co_return co_await PlatformServices::addressOpener().open(address);
    } catch (const std::exception &error) {
        qWarning() << "Opening" << address.scheme() << "link failed:" << error.what();
    }
    co_return false;
}

QCoro::Task<> closeInAppBrowser()
{
    try {
        // Any failure is swallowed, so a paid order still gets its confirmation.
        co_await PlatformServices::addressOpener().closeInAppBrowser();
    } catch (...) {
        // The page went to another application; there is nothing of ours to close.
    }
}

} // namespace

// Null timers in the defaults fall back to the system clock's timers.
WebTabState::WebTabState(QObject *parent)
    : QObject(parent)
    , m_clock(defaults().clock)
    , m_timing(defaults().timing)
    , m_paymentPrompt(defaults().prompt)
    , m_timers(defaults().timers ? defaults().timers : &ScreenClock::system())
{
}

// The timers go with their handles; work still in flight finds the state gone at its next
// step and stops there.
WebTabState::~WebTabState() = default;

void WebTabState::setDefaultsForTests(Clock clock, Timing timing, PaymentPrompt prompt,
                                      ScreenClock *timers)
{
    defaults() = Defaults{std::move(clock), timing, std::move(prompt), timers};
}

void WebTabState::resetDefaultsForTests()
{
    defaults() = Defaults{};
}

void WebTabState::setController(std::unique_ptr<WebController> controller)
{
    _controller = std::move(controller);
}

void WebTabState::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
}

void WebTabState::setView(QQuickItem *view)
{
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged();
    // Between classBegin and componentComplete a view set here only waits. Afterwards the first
    // view creates the controller and starts the tab, unless a controller already exists or the
    // tab has started.
    if (!m_building && !m_started && !_controller && m_view) {
        _controller = std::make_unique<QuickWebController>(m_view);
        start();
    }
}

void WebTabState::classBegin()
{
    m_building = true;
}

void WebTabState::componentComplete()
{
    m_building = false;
    // A controller set earlier is kept; start() still returns when there is neither a controller
    // nor a view.
    if (!_controller && m_view)
        _controller = std::make_unique<QuickWebController>(m_view);
    start();
}

void WebTabState::start()
{
    // Runs once: m_started blocks a second set of connections and a second first load.
    if (m_started || !_controller)
        return;
    m_started = true;
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        applicationActivated();
                });
    }
    _controller->setNavigationHandler([this](const QString &address, bool mainFrame, bool byUser) {
        return _decide(address, mainFrame, byUser);
    });
    connect(_controller.get(), &WebController::pageStarted, this, &WebTabState::_pageStarted);
    connect(_controller.get(), &WebController::pageFinished, this, &WebTabState::_pageFinished);
    connect(_controller.get(), &WebController::progressChanged, this, &WebTabState::_progressed);
    load();
}

qint64 WebTabState::now() const
{
    return m_clock();
}

bool WebTabState::polling() const
{
    return bool(_pollTimer);
}

void WebTabState::setError(const QString &error)
{
    if (error == _error)
        return;
    _error = error;
    emit errorChanged();
}

void WebTabState::setWatchStart(std::optional<qint64> start)
{
    // Emits only when watching() flips, so moving the start of a running watch sends no notice.
    const bool was = watching();
    _watchStart = start;
    if (was != watching())
        emit watchingChanged();
}

void WebTabState::showMessage(const QString &text, std::chrono::milliseconds time)
{
    emit message(text, int(time.count()));
}

QCoro::Task<> WebTabState::load(std::optional<QString> path)
{
    QPointer<WebTabState> self(this);
    // The error is cleared first, so a retry hides the old text while it loads.
    setError(QString());
    const QString target = path.value_or(m_path);
    bool handedOver = false;
    try {
        const QString address = co_await Api::webLink(target);
        if (!self)
            co_return;
        // A strictly parsed address that WebNavigation does not accept is a failure, just like a
        // missing view.
        const QUrl url(address, QUrl::StrictMode);
        if (!WebNavigation::parses(url))
            throw Failure("the signed-in address has no scheme");
        if (!_controller)
            throw Failure("the tab has no web view");
        _controller->load(url);
        handedOver = true;
    } catch (const ApiException &) {
        // A lost sign-in too: the tab shows its text and signs nobody out.
    } catch (const std::exception &error) {
        qWarning() << "Loading" << target << "failed:" << error.what();
    } catch (...) {
        qWarning() << "Loading" << target << "failed";
    }
    // Only a hand-over to the view counts as success; every caught failure leaves handedOver false
    // and shows loadFailedText.
    if (!handedOver && self)
        self->setError(loadFailedText);
}

QCoro::Task<> WebTabState::resetToHome()
{
    QString address;
    try {
        if (_controller)
            address = _controller->currentAddress();
    } catch (...) {
        address.clear();
    }
    // An address that cannot be read counts as empty, so nothing reloads. The sign-in retry count
    // restarts for the fresh load.
    if (address.isEmpty() || WebNavigation::showsOwnPage(address, m_path))
        co_return;
    _signInRetries = 0;
    co_await load();
}

QCoro::Task<bool> WebTabState::goBackIfPossible()
{
    try {
        if (!_controller || !_controller->canGoBack())
            co_return false;
        _controller->goBack();
        co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<> WebTabState::clearSession()
{
    try {
        if (!_controller)
            throw Failure("the tab has no web view");
        co_await _controller->clearCookies();
    } catch (const std::exception &error) {
        qWarning() << "Clearing the web cookies failed:" << error.what();
    } catch (...) {
    }
}

void WebTabState::openNewWindow(const QUrl &address, bool byUser)
{
    // Decided as the page's own navigation, with who asked for it: the load below comes back
    // to the decision as one the app made, which hands nothing to another program.
    if (!_decide(address.toString(QUrl::FullyEncoded), true, byUser))
        return;
    try {
        if (!_controller)
            throw Failure("the tab has no web view");
        _controller->load(address);
    } catch (const std::exception &error) {
        qWarning() << "Opening a new window failed:" << error.what();
    }
}

void WebTabState::applicationActivated()
{
    // A watch older than payGuard is checked at once: one started at 10 000 ms and resumed at 14
    // 000 ms gives 4 000 ≥ 3 000. A return within the guard, right after the browser opens, is
    // ignored.
    if (_watchStart && now() - *_watchStart >= std::chrono::milliseconds(payGuard).count())
        _checkPayment();
}

void WebTabState::retry()
{
    load();
}

void WebTabState::confirmPaid()
{
    _checkPayment(true);
}

void WebTabState::stopWaiting()
{
    _cancelWatching();
}

bool WebTabState::_decide(const QString &address, bool mainFrame, bool byUser)
{
    using WebNavigation::FollowUp;
    const WebNavigation::Decision decision = WebNavigation::decide(address, mainFrame, byUser);
    // The view waits for the answer: what the rule starts runs after it, from the event loop.
    switch (decision.followUp) {
    case FollowUp::SignOut:
        QMetaObject::invokeMethod(this, &WebTabState::logoutRequested, Qt::QueuedConnection);
        break;
    case FollowUp::OpenExternally:
        // The address is captured by value; a single shot bound to this is dropped if the state is
        // destroyed first.
        QTimer::singleShot(0, this, [this, address] { _openExternal(address); });
        break;
    case FollowUp::PayInBrowser:
        QTimer::singleShot(0, this, [this, address] { _payInBrowser(QUrl(address)); });
        break;
    case FollowUp::None: break;
    }
    return decision.allow;
}

void WebTabState::_pageStarted(const QString &)
{
    // Also injected at the start, so the style is in place before the page finishes loading.
    _controller->runScript(WebScripts::pageTrim());
}

void WebTabState::_pageFinished(const QString &address)
{
    _controller->runScript(WebScripts::pageTrim());
    _controller->runScript(WebScripts::signOut());
    // The sign-in check and the order refresh act only on addresses that WebNavigation selects.
    _checkLoggedIn(address);
    _watchOrders(address);
}

void WebTabState::_progressed(int percent)
{
    if (percent == _progress)
        return;
    _progress = percent;
    emit progressChanged();
}

QCoro::Task<> WebTabState::_checkLoggedIn(QString address)
{
    if (!WebNavigation::needsSignInCheck(address))
        co_return;
    QPointer<WebTabState> self(this);
    QString answer;
    try {
        answer = (co_await _controller->evaluate(WebScripts::signInCheck())).toString();
    } catch (...) {
        co_return; // no answer, no reload
    }
    if (!self)
        co_return;
    // A "yes" resets the retry count, so a later signed-out page gets its reloads again.
    if (answer.contains(QLatin1String("yes"))) {
        _signInRetries = 0;
        co_return;
    }
    // "wait" or any other answer reloads nothing. A "no" reloads after signInRetryStep times the
    // attempt number, e.g. 400 ms and then 800 ms, and stops after maxSignInRetries (2).
    if (!answer.contains(QLatin1String("no")) || _signInRetries >= maxSignInRetries)
        co_return;
    ++_signInRetries;
    _retryTimers.push_back(
        m_timers->once(m_timing.signInRetryStep * _signInRetries, [this] { load(); }));
}

void WebTabState::_watchOrders(const QString &address)
{
    // Each finished order page asks for a profile reload.
    if (WebNavigation::isOrderPage(address))
        Api::refreshProfiles();
}

QCoro::Task<> WebTabState::_openExternal(QString address)
{
    QPointer<WebTabState> self(this);
    const QUrl url(address, QUrl::StrictMode);
    bool opened = false;
    // Only links on the allow-list ever get here; the check stays next to the hand-over.
    if (WebNavigation::mayOpenExternally(url))
        opened = co_await openOutside(WebNavigation::forOtherProgram(url));
    // A link off the allow-list and a failed open both end in the wallet message.
    if (!opened && self)
        self->showMessage(walletFailedText, walletMessageTime);
}

QCoro::Task<> WebTabState::_payInBrowser(QUrl address)
{
    QPointer<WebTabState> self(this);
    const qint64 started = now();
    // A second payment within payGuard of the current watch returns at once. With a watch at 10
    // 000 ms, a click at 12 000 ms gives 2 000 < 3 000 and is ignored; at 14 000 ms it starts a
    // new watch.
    if (_watchStart && started - *_watchStart < std::chrono::milliseconds(payGuard).count())
        co_return;
    setWatchStart(started);

    bool opened = co_await openOutside(address);
    if (!self)
        co_return;
    // One retry of the browser open before giving up.
    if (!opened) {
        opened = co_await openOutside(address);
        if (!self)
            co_return;
    }
    if (!opened) {
        // An earlier watch ends with it.
        setWatchStart(std::nullopt);
        showMessage(browserFailedText, paymentMessageTime);
    }
    // The orders page, whether or not the browser opened.
    co_await load(ordersPath);
    if (!self || !opened)
        co_return;
    // A new watch forgets the previous order id, so the next status reply names the order to
    // follow. Any earlier poll timer is replaced, and the first check runs at once instead of
    // after pollInterval (4 s).
    _orderId.reset();
    endPolling();
    _pollTimer = m_timers->every(m_timing.pollInterval, [this] { _checkPayment(); });
    _checkPayment();
}

QCoro::Task<> WebTabState::_checkPayment(bool userAsked)
{
    // _checking keeps one status request in flight; ticks during it return.
    if (!_watchStart || _checking)
        co_return;
    // The watch ends 30 minutes (1 800 000 ms) after its start, checked before each request.
    if (now() - *_watchStart >= std::chrono::milliseconds(watchLimit).count()) {
        _stopWatching();
        co_return;
    }
    QPointer<WebTabState> self(this);
    const qint64 watch = *_watchStart;
    _checking = true;
    try {
        const OrderStatus status = co_await Api::orderStatus(_orderId);
        if (!self)
            co_return;
        // The watch ended, or began anew for another payment, while the service answered:
        // this reply is about an order the tab no longer watches.
        if (_watchStart != watch) {
            // Cleared here because this early return skips the clear at the end.
            _checking = false;
            co_return;
        }
        // The first reply fixes the order id; later requests ask about that order.
        if (!_orderId)
            _orderId = status.id;
        if (status.paid) {
            // The watch ends before the awaits below, so ticks and activations during the dialog
            // do nothing.
            _stopWatching();
            Api::refreshProfiles();
            co_await closeInAppBrowser();
            if (!self)
                co_return;
            // The prompt gets m_view as a QPointer, so a view that is gone makes the default
            // prompt return at once.
            co_await m_paymentPrompt(m_view, status.number, status.total);
            if (!self)
                co_return;
            co_await load(QStringLiteral("/my-account/view-order/") + QString::number(status.id)
                          + QLatin1Char('/'));
            if (!self)
                co_return;
        } else if (userAsked) {
            showMessage(notPaidYetText, paymentMessageTime);
        }
    } catch (...) {
        // The next tick asks again.
    }
    if (self)
        self->_checking = false;
}

void WebTabState::endPolling()
{
    // It may be the timer whose tick is running now: the clock allows that.
    _pollTimer.reset();
}

void WebTabState::_stopWatching()
{
    // Stops the timer before clearing the start, and emits watchingChanged when a watch was
    // running.
    endPolling();
    setWatchStart(std::nullopt);
}

QCoro::Task<> WebTabState::_cancelWatching()
{
    _stopWatching();
    // Unlike the paid path, which opens the order itself, stopping by hand returns to the orders
    // list.
    co_await load(ordersPath);
}
