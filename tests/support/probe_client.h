#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLocalSocket>
#include <QString>
#include <chrono>

// A test's hands on a running Mirask of a test build, through the probe's socket. Each
// call waits for its answer while the test's own event loop runs, so stand-ins living in
// the test keep answering the app meanwhile.
class ProbeClient
{
public:
    // One item as a screen reader would find it (or a clickable one it would not).
    struct Shown
    {
        QString objectName;
        QString type;
        QString role; // empty: no accessible role at all
        QString name;
        bool acts = false; // a control a user acts on
    };

    explicit ProbeClient(QString socketPath);

    // Connects, trying again while the app is still starting.
    bool connectToApp(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // One request and its answer; {"ok": false, "error": ...} when none came in time.
    QJsonObject request(const QJsonObject &request,
                        std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Why the last call failed.
    QString lastError() const { return m_lastError; }

    QString title();
    // Waits until the page stack stands still.
    bool settle();
    // Found and shown, once pages have stopped moving.
    bool isShown(const QString &name);
    bool isEnabled(const QString &name);
    QJsonValue property(const QString &name, const QString &property);
    QString text(const QString &name);
    // A left click at the item's centre, once pages have stopped moving.
    bool click(const QString &name);
    // Typed into the focused item; clicking a field first gives it the focus.
    bool type(const QString &text);
    // One key with its modifiers, as QKeySequence writes it: "Return", "Ctrl+Q".
    bool key(const QString &keys);
    bool closeWindow();
    QList<Shown> shownItems();

private:
    bool succeeded(const QJsonObject &answer);

    QString m_path;
    QLocalSocket m_socket;
    QByteArray m_received;
    QString m_lastError;
};
