/*
 * Serves a line-based JSON protocol on a local socket so a test can inspect and operate the app's
 * shown Qt Quick windows. Bytes are buffered per socket in m_pending. serve() cuts whole lines,
 * handle() dispatches on "op", and answer() writes one compact JSON line back. Requests that
 * cannot answer at once (script, settle) return an empty object and leave m_waiting set, so later
 * lines on that socket queue up. scriptDone() or settle() later clears that flag, answers and
 * calls serve() again. Items are located by objectName paths through findPath(), searching shown
 * items before all items.
 */
#include "probe.h"

#include "core/endpoints.h"

#include <QAccessible>
#include <QColor>
#include <QGuiApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Environment variable names, read only by startFromEnvironment().
constexpr auto socketVariable = "MIRASK_PROBE_SOCKET";
constexpr auto echoVariable = "MIRASK_TEST_ADDRESS_ECHO";
// Settle polls every 25 ms and succeeds after 2 polls in a row with the stack not busy. It gives
// up after 10'000 / 25 = 400 polls, about ten seconds.
constexpr int settlePollMs = 25;
constexpr int settleQuietPolls = 2;
constexpr int settleLimitPolls = 10'000 / settlePollMs;

// Keeps only visible top-level windows that are Qt Quick windows, in the order the application
// lists them; other window kinds are skipped.
QList<QQuickWindow *> shownWindows()
{
    QList<QQuickWindow *> windows;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
            windows << quick;
    }
    return windows;
}

// An item counts as shown only when it is visible and not fully transparent. The walkers below
// skip such an item together with its whole subtree.
bool shown(const QQuickItem *item)
{
    return item->isVisible() && item->opacity() > 0;
}

// Depth-first, pre-order walk below `under` (excluding `under` itself) that appends every item
// whose objectName equals `name`. With onlyShown, a hidden item also hides its descendants.
// Results are in tree order, so findPath tries the first match first.
void allNamed(QQuickItem *under, const QString &name, bool onlyShown, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : under->childItems()) {
        if (onlyShown && !shown(child))
            continue;
        if (child->objectName() == name)
            out << child;
        allNamed(child, name, onlyShown, out);
    }
}

// One step of a name path: "name", or "name[inner=text]" for an item named `name` holding an
// item named `inner` whose text is `text` (e.g. the card of one profile among several).
struct NameStep
{
    QString name;
    QString inner;
    QString text;
    bool filtered = false;
};

// Anything without a '[' or not ending in ']' is a plain name. For "card[cardName=Home]" the name
// is "card", inner is "cardName" and text is "Home". For "card[cardName]" there is no '=', so
// left(-1) yields the whole condition as inner and text stays null, which compares equal only to
// an empty text.
NameStep stepOf(const QString &segment)
{
    NameStep step;
    const qsizetype open = segment.indexOf(u'[');
    if (open < 0 || !segment.endsWith(u']')) {
        step.name = segment;
        return step;
    }
    step.name = segment.left(open);
    const QString condition = segment.mid(open + 1, segment.size() - open - 2);
    const qsizetype equals = condition.indexOf(u'=');
    step.inner = condition.left(equals);
    step.text = equals < 0 ? QString() : condition.mid(equals + 1);
    step.filtered = true;
    return step;
}

// An unfiltered step accepts any item. A filtered step needs some item named `inner` anywhere
// below `item` whose "text" property, read as a string, equals `text` exactly.
bool holds(QQuickItem *item, const NameStep &step, bool onlyShown)
{
    if (!step.filtered)
        return true;
    QList<QQuickItem *> inner;
    allNamed(item, step.inner, onlyShown, inner);
    for (QQuickItem *candidate : inner) {
        if (candidate->property("text").toString() == step.text)
            return true;
    }
    return false;
}

// The first item reached by a path of steps separated by "/", each searched below the last.
QQuickItem *findPath(QQuickItem *root, const QStringList &segments, bool onlyShown)
{
    // An empty path means the root itself; this ends the recursion once every step has been
    // matched.
    if (segments.isEmpty())
        return root;
    const NameStep step = stepOf(segments.first());
    QList<QQuickItem *> candidates;
    allNamed(root, step.name, onlyShown, candidates);
    // Backtracks: if one candidate's subtree cannot satisfy the rest of the path, the next
    // candidate with the same name is tried.
    for (QQuickItem *candidate : candidates) {
        if (!holds(candidate, step, onlyShown))
            continue;
        if (QQuickItem *found = findPath(candidate, segments.mid(1), onlyShown))
            return found;
    }
    return nullptr;
}

// Walks the metaobject chain comparing class names, so classes known here only by name can still
// be matched.
bool inherits(const QObject *object, const char *className)
{
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), className) == 0)
            return true;
    }
    return false;
}

// A mouse area or a tap handler that would answer a click.
bool takesClicks(const QQuickItem *item)
{
    // A mouse area counts only while its item is enabled. Otherwise an enabled tap handler among
    // the item's QObject children makes it count, again only if the item itself is enabled.
    if (inherits(item, "QQuickMouseArea"))
        return item->isEnabled();
    for (const QObject *child : item->children()) {
        if (inherits(child, "QQuickTapHandler") && child->property("enabled").toBool())
            return item->isEnabled();
    }
    return false;
}

// Roles of things a user operates. collectShown marks these with "acts" true and treats everything
// below them as inside a control.
bool isControlRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid: return true;
    default: return false;
    }
}

// Every shown item that a screen reader knows, and every item that takes clicks without
// being part of a control a screen reader knows (those are the ones left nameless).
void collectShown(QQuickItem *item, bool insideControl, QJsonArray &out)
{
    for (QQuickItem *child : item->childItems()) {
        if (!shown(child))
            continue;
        bool control = false;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(child);
        const QAccessible::Role role = accessible ? accessible->role() : QAccessible::NoRole;
        QJsonObject entry;
        // An item with an accessible role is always listed, and its "acts" flag comes from the
        // role.
        if (accessible && role != QAccessible::NoRole) {
            control = isControlRole(role);
            entry = {
                {"role",
                 QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role))},
                {"name", accessible->text(QAccessible::Name)},
                {"acts", control}};
        } else if (!insideControl && takesClicks(child)) {
            // A clickable item with no accessible role is listed with an empty role and name. It
            // is left out when it sits inside a known control, whose own name covers it.
            entry = {{"role", QString()}, {"name", QString()}, {"acts", true}};
        }
        if (!entry.isEmpty()) {
            entry.insert(QStringLiteral("objectName"), child->objectName());
            entry.insert(QStringLiteral("type"),
                         QString::fromLatin1(child->metaObject()->className()));
            out.append(entry);
        }
        // The flag is passed down, so a mouse area inside a button is not reported as a separate
        // nameless target.
        collectShown(child, insideControl || control, out);
    }
}

// Colours become "#AARRGGBB" strings and URLs their text form. When QJsonValue gives null for a
// valid value that converts to a string, that string is sent instead.
QJsonValue jsonOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QColor: return value.value<QColor>().name(QColor::HexArgb);
    case QMetaType::QUrl: return value.toUrl().toString();
    default: break;
    }
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() && value.isValid() && value.canConvert<QString>())
        return value.toString();
    return json;
}

// The window that gets typed keys: the one with the keyboard focus, else the app's, which
// is brought to the front first (a shortcut answers only in an active window).
QQuickWindow *keyWindow()
{
    // The window holding keyboard focus wins. Otherwise the last shown window named "root" is
    // used, else the first shown one. The wait gives it up to 2000 ms to become active; keys are
    // sent anyway after a warning.
    if (auto *focused = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow()))
        return focused;
    const QList<QQuickWindow *> windows = shownWindows();
    if (windows.isEmpty())
        return nullptr;
    QQuickWindow *window = windows.first();
    for (QQuickWindow *candidate : windows) {
        if (candidate->objectName() == QLatin1String("root"))
            window = candidate;
    }
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window, 2000))
        qWarning("probe: the window did not become active");
    return window;
}

} // namespace

void Probe::startFromEnvironment()
{
    // The echo override is applied before, and independently of, the socket, so it takes effect
    // even when no probe listens.
    if (const QString echo = qEnvironmentVariable(echoVariable); !echo.isEmpty()) {
        Endpoints endpoints = Endpoints::current();
        endpoints.addressEcho = echo;
        Endpoints::overrideForTests(endpoints);
    }
    const QString path = qEnvironmentVariable(socketVariable);
    if (path.isEmpty())
        return;
    // Controls name themselves to screen readers only while accessibility is on.
    QAccessible::setActive(true);
    // The probe is a child of the application object and lives as long as it does. If listening
    // fails it is deleted at once and the test gets no socket.
    auto *probe = new Probe(qApp);
    if (!probe->listen(path))
        delete probe;
}

Probe::Probe(QObject *parent) : QObject(parent)
{
}

bool Probe::listen(const QString &path)
{
    // Owner-only access limits who may connect. removeServer clears a stale socket left at the
    // path so that listen() can claim it.
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qWarning("probe: cannot listen on %s: %s", qPrintable(path),
                 qPrintable(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &Probe::onConnection);
    return true;
}

void Probe::onConnection()
{
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Bytes are appended before serving, so a line split across several reads is joined
            // here.
            m_pending[socket] += socket->readAll();
            serve(socket);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // Dropping both entries ends any queue for the socket; a scriptDone that arrives
            // afterwards finds no m_waiting entry and drops the result.
            m_pending.remove(socket);
            m_waiting.remove(socket);
            socket->deleteLater();
        });
    }
}

// Answers the whole lines received, one at a time: a request that waits holds the next.
void Probe::serve(QLocalSocket *socket)
{
    // Stops while an answer is outstanding, so replies go out in request order. The contains check
    // stops the loop if the socket was dropped while a request ran, since waiting for a window
    // processes events.
    while (!m_waiting.value(socket) && m_pending.contains(socket)) {
        QByteArray &pending = m_pending[socket];
        const qsizetype end = pending.indexOf('\n');
        if (end < 0)
            return;
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A malformed line gets a failure reply, the connection stays open and the next line is
        // still served.
        if (!document.isObject()) {
            answer(socket, failure(QStringLiteral("not a JSON object: ") + error.errorString()));
            continue;
        }
        // Set before handling, so a deferred request keeps the socket blocked until scriptDone or
        // settle clears the flag and resumes serve().
        m_waiting[socket] = true;
        const QJsonObject reply = handle(socket, document.object());
        if (!reply.isEmpty()) {
            m_waiting[socket] = false;
            answer(socket, reply);
        }
    }
}

void Probe::answer(QLocalSocket *socket, QJsonObject reply)
{
    // Replies without "ok" are marked successful, so handlers return only their payload; failure()
    // sets it to false.
    if (!reply.contains(QStringLiteral("ok")))
        reply.insert(QStringLiteral("ok"), true);
    // A socket that is no longer connected gets nothing, and the reply is dropped.
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    socket->flush();
}

QJsonObject Probe::failure(const QString &why)
{
    return {{"ok", false}, {"error", why}};
}

// An empty answer means that the answer comes later (see settle).
QJsonObject Probe::handle(QLocalSocket *socket, const QJsonObject &request)
{
    // Missing fields read as empty strings, so a request without "op" ends in the unknown-op
    // failure.
    const QString op = request.value(QStringLiteral("op")).toString();
    const QString name = request.value(QStringLiteral("name")).toString();
    if (op == QLatin1String("title")) {
        QQuickWindow *window = appWindow();
        if (!window)
            return failure(QStringLiteral("no window is shown"));
        return {{"title", window->title()}};
    }
    if (op == QLatin1String("find")) {
        // A missing item is a normal answer here, not a failure, so a test can poll until an item
        // appears.
        QQuickItem *item = findItem(name);
        if (!item)
            return {{"found", false}};
        return {{"found", true}, {"visible", item->isVisible()}, {"enabled", item->isEnabled()}};
    }
    if (op == QLatin1String("property")) {
        QQuickItem *item = findItem(name);
        if (!item)
            return failure(QStringLiteral("no item named ") + name);
        const QByteArray property = request.value(QStringLiteral("property")).toString().toUtf8();
        // A property the item lacks gives an invalid QVariant, which is reported as a failure
        // rather than as null.
        const QVariant value = item->property(property.constData());
        if (!value.isValid())
            return failure(
                QStringLiteral("%1 has no property %2").arg(name, QString::fromUtf8(property)));
        return {{"value", jsonOf(value)}};
    }
    if (op == QLatin1String("click"))
        return click(name);
    if (op == QLatin1String("type"))
        return typeText(request.value(QStringLiteral("text")).toString());
    if (op == QLatin1String("key"))
        return pressKey(request.value(QStringLiteral("key")).toString());
    if (op == QLatin1String("accessible"))
        return shownItems();
    if (op == QLatin1String("close")) {
        QQuickWindow *window = appWindow();
        if (!window)
            return failure(QStringLiteral("no window is shown"));
        // After the answer has gone out.
        QMetaObject::invokeMethod(window, &QWindow::close, Qt::QueuedConnection);
        return {{"ok", true}};
    }
    if (op == QLatin1String("script"))
        return runScript(socket, name, request.value(QStringLiteral("script")).toString());
    if (op == QLatin1String("settle")) {
        // Starting on the next event-loop turn lets this call return its empty deferral first. The
        // QPointer drops the poll if the socket is destroyed meanwhile.
        const QPointer<QLocalSocket> alive(socket);
        QTimer::singleShot(0, this, [this, alive] {
            if (alive)
                settle(alive, 0, settleLimitPolls);
        });
        return {};
    }
    return failure(QStringLiteral("unknown op: ") + op);
}

// Runs a script in a web view's page; answers with its result once the page has given it.
QJsonObject Probe::runScript(QLocalSocket *socket, const QString &name, const QString &script)
{
    // A web view is recognised by having a QML engine and a runJavaScript(QString, QJSValue)
    // method, not by its type.
    QQuickItem *view = findItem(name);
    if (!view)
        return failure(QStringLiteral("no item named ") + name);
    QJSEngine *engine = qjsEngine(view);
    if (!engine || view->metaObject()->indexOfMethod("runJavaScript(QString,QJSValue)") < 0)
        return failure(name + QStringLiteral(" is no web view"));
    // Each script gets a fresh id that maps back to the asking socket, so results from several
    // views can arrive in any order.
    const int id = ++m_lastScript;
    m_scripts.insert(id, socket);
    // Builds a JavaScript closure that binds this probe and the id, so the page's one-argument
    // callback ends up in scriptDone(id, result).
    const QJSValue callback =
        engine
            ->evaluate(
                QStringLiteral("(function (probe, id) {"
                               " return function (result) { probe.scriptDone(id, result); }; })"))
            .call({engine->newQObject(this), id});
    QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, script),
                              Q_ARG(QJSValue, callback));
    return {};
}

void Probe::scriptDone(int id, const QVariant &result)
{
    // The id is removed in every case, so a second callback for it does nothing. A destroyed
    // socket, or one no longer tracked, drops the result.
    const QPointer<QLocalSocket> socket = m_scripts.take(id);
    if (!socket || !m_waiting.contains(socket))
        return;
    m_waiting[socket] = false;
    answer(socket, {{"value", jsonOf(result)}});
    // Resumes lines that arrived while the script ran.
    serve(socket);
}

// Polls the page stack until it has been still for a few polls in a row.
void Probe::settle(QLocalSocket *socket, int quietPolls, int pollsLeft)
{
    const QPointer<QLocalSocket> alive(socket);
    QQuickWindow *window = appWindow();
    // The stack is the child QObject named "navigator" of the app window. It is looked up afresh
    // on each poll.
    QObject *stack = window ? window->findChild<QObject *>(QStringLiteral("navigator")) : nullptr;
    if (!stack) {
        m_waiting[socket] = false;
        answer(socket, failure(QStringLiteral("no page stack is shown")));
        serve(socket);
        return;
    }
    // Any busy poll resets the count. Trace: the first poll makes the count 1, and 25 ms later a
    // still-idle stack makes it 2 and is answered.
    quietPolls = stack->property("busy").toBool() ? 0 : quietPolls + 1;
    // With no polls left (400 in all) a failure is sent instead, unless this very poll reached the
    // quiet count.
    if (quietPolls >= settleQuietPolls || pollsLeft <= 0) {
        m_waiting[socket] = false;
        answer(socket,
               quietPolls >= settleQuietPolls ? QJsonObject{{"ok", true}}
                                              : failure(QStringLiteral("the pages kept moving")));
        serve(socket);
        return;
    }
    QTimer::singleShot(settlePollMs, this, [this, alive, quietPolls, pollsLeft] {
        // A socket that has closed stops the polling without any answer.
        if (alive && alive->state() == QLocalSocket::ConnectedState)
            settle(alive, quietPolls, pollsLeft - 1);
    });
}

// The visible window named "root" is preferred. Otherwise the first shown window is used, or null
// when none is shown.
QQuickWindow *Probe::appWindow()
{
    const QList<QQuickWindow *> windows = shownWindows();
    for (QQuickWindow *window : windows) {
        if (window->objectName() == QLatin1String("root"))
            return window;
    }
    return windows.isEmpty() ? nullptr : windows.first();
}

QQuickItem *Probe::findItem(const QString &name)
{
    // An empty name matches nothing, rather than the first unnamed item.
    if (name.isEmpty())
        return nullptr;
    const QStringList segments = name.split(u'/');
    const QList<QQuickWindow *> windows = shownWindows();
    // Every window is searched for a shown match before any window is searched including hidden
    // items. So a shown item in a later window wins over a hidden one in the first.
    for (const bool onlyShown : {true, false}) {
        for (QQuickWindow *window : windows) {
            if (QQuickItem *found = findPath(window->contentItem(), segments, onlyShown))
                return found;
        }
    }
    return nullptr;
}

QJsonObject Probe::click(const QString &name)
{
    QQuickItem *item = findItem(name);
    if (!item)
        return failure(QStringLiteral("no item named ") + name);
    // An item found only by the search that includes hidden items is refused here.
    if (!shown(item) || !item->window())
        return failure(name + QStringLiteral(" is not shown"));
    QQuickWindow *window = item->window();
    // The centre in window coordinates. For example, a 100×40 item at scene position (10, 20) is
    // clicked at (60, 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // An item scrolled or laid out past the window edge is refused, because the click would land
    // outside the window.
    if (!QRectF(QPointF(0, 0), QSizeF(window->size())).contains(centre))
        return failure(name + QStringLiteral(" lies outside the window"));
    // Activation is requested but not awaited. The move delivers the pointer to the point before
    // the press and release.
    window->requestActivate();
    QTest::mouseMove(window, centre.toPoint());
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    return {{"ok", true}};
}

QJsonObject Probe::typeText(const QString &text)
{
    QQuickWindow *window = keyWindow();
    // Typing needs an item with active focus; without one the request fails instead of sending
    // keys.
    if (!window || !window->activeFocusItem())
        return failure(QStringLiteral("nothing has the keyboard focus"));
    // One key per character; Qt's codes of Latin letters are their capitals.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    return {{"ok", true}};
}

QJsonObject Probe::pressKey(const QString &key)
{
    // Parses English key names such as "Ctrl+Q". An empty text, several chords, or a key Qt cannot
    // read is refused.
    const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return failure(QStringLiteral("not one key: ") + key);
    QQuickWindow *window = keyWindow();
    if (!window)
        return failure(QStringLiteral("no window is shown"));
    QTest::keyClick(window, sequence[0].key(), sequence[0].keyboardModifiers());
    return {{"ok", true}};
}

QJsonObject Probe::shownItems()
{
    QJsonArray items;
    // The items of all shown windows go into one list, and each walk starts outside any control.
    for (QQuickWindow *window : shownWindows())
        collectShown(window->contentItem(), false, items);
    return {{"items", items}};
}
