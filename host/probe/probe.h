#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;
class QQuickItem;
class QQuickWindow;

// Test builds only: lets a test drive the running app as a user would. It listens on the
// local socket named by MIRASK_PROBE_SOCKET (owner-only) and answers one JSON object per
// line with one JSON object per line, {"ok": true, ...} or {"ok": false, "error": ...}:
//   {"op": "title"}                          -> "title" of the app's window
//   {"op": "find", "name": N}                -> "found", "visible", "enabled"
//   {"op": "property", "name": N, "property": P} -> "value"
//   {"op": "click", "name": N}               a left click at the item's centre
//   {"op": "type", "text": T}                keys into the item that has the focus
//   {"op": "key", "key": K}                  one key with modifiers, e.g. "Return", "Ctrl+Q"
//   {"op": "script", "name": N, "script": S} -> "value": the script's result in web view N
//   {"op": "settle"}                         answers once the page stack has stopped moving
//   {"op": "accessible"}                     -> "items": what is shown, with accessible names
//   {"op": "close"}                          closes the app's window, as its close button
// Items are found by objectName: the first shown one, else the first one at all. A name may
// be a path "outer/inner" (inner searched below outer), and a step may ask for an item
// holding a named item with a given text: "card[cardName=Home]/cardPower".
// A test may point the public-address echo elsewhere with MIRASK_TEST_ADDRESS_ECHO (e.g. one
// that sees the traffic of a real tunnel).
class Probe : public QObject
{
    Q_OBJECT

public:
    // Starts listening when the variable names a socket; does nothing otherwise.
    static void startFromEnvironment();

    // A web view's script result (called from the page's JavaScript callback).
    Q_INVOKABLE void scriptDone(int id, const QVariant &result);

private:
    explicit Probe(QObject *parent);
    bool listen(const QString &path);

    void onConnection();
    void serve(QLocalSocket *socket);
    void answer(QLocalSocket *socket, QJsonObject reply);
    QJsonObject handle(QLocalSocket *socket, const QJsonObject &request);
    void settle(QLocalSocket *socket, int quietPolls, int pollsLeft);

    static QQuickWindow *appWindow();
    static QQuickItem *findItem(const QString &name);
    static QJsonObject failure(const QString &why);
    QJsonObject click(const QString &name);
    QJsonObject typeText(const QString &text);
    QJsonObject pressKey(const QString &key);
    QJsonObject shownItems();
    QJsonObject runScript(QLocalSocket *socket, const QString &name, const QString &script);

    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_pending;  // bytes received, not yet a whole line
    QHash<QLocalSocket *, bool> m_waiting;        // an answer is still being prepared
    QHash<int, QPointer<QLocalSocket>> m_scripts; // scripts running -> who asked
    int m_lastScript = 0;
};
