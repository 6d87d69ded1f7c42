/*
 * Adapts a QML WebEngineView to the WebController interface through properties, invokeMethod and
 * string-based connections, without its C++ type. The constructor turns scripts on, wires the
 * view's navigation, loading and progress signals to the private slots, and follows the view's
 * window with an event filter. That filter stamps pointer presses and releases inside the view,
 * and key events while focus is in it. onNavigationRequested treats a link or form navigation as
 * the user's only within userActionWindow of that stamp, then leaves the verdict to
 * navigationAllowed. evaluate turns the view's callback-based runJavaScript into an awaitable
 * result through a ScriptReply.
 */
#include "quick_web_controller.h"

#include "core/errors.h"

#include <QCoroSignal>
#include <QJSEngine>
#include <QPointerEvent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineSettings>
#include <memory>

namespace {

// Receives the value of one script run with a result; the view calls answer() from the
// page's reply.
class ScriptReply : public QObject
{
    Q_OBJECT

public:
    QJSValue value;

    // Called as the page's JavaScript callback. The value is stored before emitting, so the
    // awaiting coroutine finds it when answered wakes it.
    Q_INVOKABLE void answer(const QJSValue &result)
    {
        value = result;
        emit answered();
    }

signals:
    void answered();
};

} // namespace

QuickWebController::QuickWebController(QQuickItem *view, QObject *parent)
    : WebController(parent), m_view(view)
{
    // Without a view nothing is wired; the methods below then throw or return empty values.
    if (!view)
        return;
    if (auto *settings = view->property("settings").value<QObject *>()) {
        settings->setProperty("javascriptEnabled", true);
        // Otherwise a script's jump to "pev://logout" never reaches the navigation handler.
        settings->setProperty("unknownUrlSchemePolicy",
                              int(QWebEngineSettings::AllowAllUnknownUrlSchemes));
    }
    // String signatures are used because the view's class is not available to C++; a signature
    // that does not match only fails the connection at run time.
    connect(view, SIGNAL(navigationRequested(QWebEngineNavigationRequest *)), this,
            SLOT(onNavigationRequested(QWebEngineNavigationRequest *)));
    connect(view, SIGNAL(loadingChanged(QWebEngineLoadingInfo)), this,
            SLOT(onLoadingChanged(QWebEngineLoadingInfo)));
    connect(view, SIGNAL(loadProgressChanged()), this, SLOT(onLoadProgressChanged()));
    connect(view, &QQuickItem::windowChanged, this, &QuickWebController::watchWindow);
    // The view may already sit in a window, which windowChanged would not report.
    watchWindow(view->window());
}

void QuickWebController::watchWindow(QQuickWindow *window)
{
    // When the view moves to another window, the filter leaves the old one, so events there stop
    // stamping user actions.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool QuickWebController::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only observes and never consumes an event. It ignores events while the view is
    // hidden or gone.
    if (watched != m_window || !m_view || !m_view->isVisible())
        return false;
    bool inView = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd: {
        const auto *pointer = static_cast<QPointerEvent *>(event);
        // A press or touch counts when any of its points, mapped into the view's coordinates,
        // lands inside the view.
        for (const QEventPoint &point : pointer->points())
            inView = inView || m_view->contains(m_view->mapFromScene(point.scenePosition()));
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Keys count only when the focused item is the view itself or lies inside it.
        QQuickItem *focus = m_window->activeFocusItem();
        inView = focus && (focus == m_view || m_view->isAncestorOf(focus));
        break;
    }
    default: break;
    }
    if (inView)
        m_sinceUserAction.start();
    return false;
}

bool QuickWebController::userActedJustNow() const
{
    // The timer is invalid until the first action, so before any action no navigation counts as
    // the user's. A click at t followed by a link request at t+800 ms passes; at t+1200 ms it does
    // not.
    return m_sinceUserAction.isValid()
        && m_sinceUserAction.elapsed() <= std::chrono::milliseconds(userActionWindow).count();
}

void QuickWebController::load(const QUrl &address)
{
    if (!m_view)
        throw Failure("the web view is gone");
    // Invalid and scheme-less addresses are refused before reaching the view, and setProperty
    // returns false when the view has no "url" property.
    if (!address.isValid() || address.scheme().isEmpty() || !m_view->setProperty("url", address))
        // Not the address itself: it may be a one-time signed-in link, and this text is logged.
        throw Failure("the web view refuses the address");
}

void QuickWebController::runScript(const QString &script)
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script));
}

QCoro::Task<QVariant> QuickWebController::evaluate(QString script)
{
    QJSEngine *engine = m_view ? qmlEngine(m_view) : nullptr;
    if (!engine)
        throw Failure("the web view is gone");
    // The reply is owned by this coroutine frame, so it outlives the wait, a timeout included.
    auto reply = std::make_unique<ScriptReply>();
    // The engine must not collect it while the page works on the script.
    QJSEngine::setObjectOwnership(reply.get(), QJSEngine::CppOwnership);
    // The function the page calls back is the reply's answer method, wrapped as a JavaScript
    // value.
    const QJSValue callback = engine->newQObject(reply.get()).property(QStringLiteral("answer"));
    if (!QMetaObject::invokeMethod(m_view, "runJavaScript", Q_ARG(QString, script),
                                   Q_ARG(QJSValue, callback)))
        throw Failure("the web view cannot run scripts");
    // A view that goes away drops its pending results: the wait is bounded.
    const auto answered = co_await qCoro(reply.get(), &ScriptReply::answered, scriptLimit);
    // A timeout gives answered no value, and undefined or null results also count as none, so
    // callers get a real value or an exception.
    if (!answered || reply->value.isUndefined() || reply->value.isNull())
        throw Failure("the script gave no value");
    co_return reply->value.toVariant();
}

QString QuickWebController::currentAddress() const
{
    return m_view ? m_view->property("url").toUrl().toString(QUrl::FullyEncoded) : QString();
}

bool QuickWebController::canGoBack() const
{
    return m_view && m_view->property("canGoBack").toBool();
}

void QuickWebController::goBack()
{
    if (!m_view || !QMetaObject::invokeMethod(m_view, "goBack"))
        throw Failure("the web view cannot go back");
}

QCoro::Task<> QuickWebController::clearCookies()
{
    auto *profile =
        m_view ? m_view->property("profile").value<QQuickWebEngineProfile *>() : nullptr;
    if (!profile)
        throw Failure("the web view has no profile");
    // The deletion is requested and not awaited, so the task completes at once.
    profile->cookieStore()->deleteAllCookies();
    co_return;
}

void QuickWebController::onNavigationRequested(QWebEngineNavigationRequest *request)
{
    const auto type = request->navigationType();
    // Only link clicks and form submissions can be the user's, and only inside the window after a
    // stamped action; every other navigation type passes byUser as false.
    const bool byUser = (type == QWebEngineNavigationRequest::LinkClickedNavigation
                         || type == QWebEngineNavigationRequest::FormSubmittedNavigation)
        && userActedJustNow();
    if (navigationAllowed(request->url().toString(QUrl::FullyEncoded), request->isMainFrame(),
                          byUser))
        request->accept();
    else
        request->reject();
}

void QuickWebController::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    const QString address = info.url().toString(QUrl::FullyEncoded);
    // Only starts and successes are forwarded; other statuses emit nothing.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        emit pageStarted(address);
    else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        emit pageFinished(address);
}

void QuickWebController::onLoadProgressChanged()
{
    if (m_view)
        emit progressChanged(m_view->property("loadProgress").toInt());
}

#include "quick_web_controller.moc"
