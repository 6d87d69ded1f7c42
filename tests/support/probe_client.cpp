/*
 * Drives the app over a local socket with a line-based JSON protocol: each request goes out as one
 * compact JSON object ending in a newline, and each answer comes back as one newline-terminated
 * object. Incoming bytes collect in m_received through the readyRead handler, and each request()
 * takes exactly one line off its front, so answers are paired with requests by order alone.
 * connectToApp() must succeed before any request; every helper goes through request(), and click()
 * and isShown() ask for a settle first so pages have stopped moving.
 */
#include "probe_client.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

ProbeClient::ProbeClient(QString socketPath) : m_path(std::move(socketPath))
{
    // This handler is the only place the buffer grows; the QTest waits below run the event loop,
    // so it fires while a request is waiting.
    QObject::connect(&m_socket, &QLocalSocket::readyRead, &m_socket,
                     [this] { m_received += m_socket.readAll(); });
}

bool ProbeClient::connectToApp(std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (true) {
        // Each attempt gets up to one second to leave ConnectingState, and a refused connect ends
        // that wait early; the deadline is checked only after a failed attempt, so even a zero
        // limit makes one attempt.
        m_socket.connectToServer(m_path);
        if (QTest::qWaitFor([this] { return m_socket.state() != QLocalSocket::ConnectingState; },
                            1000)
            && m_socket.state() == QLocalSocket::ConnectedState)
            return true;
        m_socket.abort();
        if (deadline.hasExpired()) {
            m_lastError = QStringLiteral("no probe at %1: %2").arg(m_path, m_socket.errorString());
            return false;
        }
        QTest::qWait(100);
    }
}

QJsonObject ProbeClient::request(const QJsonObject &request, std::chrono::milliseconds limit)
{
    // Failures are shaped like the app's own failed answers, so callers reading "ok" or another
    // field get false or empty values.
    const auto fail = [this](const QString &why) {
        m_lastError = why;
        return QJsonObject{{"ok", false}, {"error", why}};
    };
    if (m_socket.state() != QLocalSocket::ConnectedState)
        return fail(QStringLiteral("not connected to the app"));
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    // The wait ends on a complete line or on the connection dropping; the line check after it also
    // picks up a line that arrived just before a drop.
    const bool answered = QTest::qWaitFor(
        [this] {
            return m_received.contains('\n') || m_socket.state() != QLocalSocket::ConnectedState;
        },
        int(limit.count()));
    const qsizetype end = m_received.indexOf('\n');
    // No line while the wait still succeeded means the socket left ConnectedState; a failed wait
    // means the limit ran out.
    if (end < 0)
        return fail(answered ? QStringLiteral("the app closed the probe's connection")
                             : QStringLiteral("no answer to %1")
                                   .arg(QString::fromUtf8(
                                       QJsonDocument(request).toJson(QJsonDocument::Compact))));
    const QByteArray line = m_received.left(end);
    // Bytes after the newline stay in the buffer and are read as the start of the next answer.
    m_received.remove(0, end + 1);
    const QJsonDocument answer = QJsonDocument::fromJson(line);
    if (!answer.isObject())
        return fail(QStringLiteral("not an answer: ") + QString::fromUtf8(line));
    const QJsonObject object = answer.object();
    // A refused answer is still returned whole; only its error text is kept for lastError().
    if (!object.value(QStringLiteral("ok")).toBool())
        m_lastError = object.value(QStringLiteral("error")).toString();
    return object;
}

bool ProbeClient::succeeded(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("ok")).toBool();
}

QString ProbeClient::title()
{
    return request({{"op", "title"}}).value(QStringLiteral("title")).toString();
}

bool ProbeClient::settle()
{
    return succeeded(request({{"op", "settle"}}));
}

bool ProbeClient::isShown(const QString &name)
{
    // A failed settle reports the item as not shown without asking for it.
    if (!settle())
        return false;
    const QJsonObject found = request({{"op", "find"}, {"name", name}});
    return found.value(QStringLiteral("found")).toBool()
        && found.value(QStringLiteral("visible")).toBool();
}

bool ProbeClient::isEnabled(const QString &name)
{
    // No settle here; a missing item or a failed request gives false.
    return request({{"op", "find"}, {"name", name}}).value(QStringLiteral("enabled")).toBool();
}

QJsonValue ProbeClient::property(const QString &name, const QString &property)
{
    return request({{"op", "property"}, {"name", name}, {"property", property}})
        .value(QStringLiteral("value"));
}

QString ProbeClient::text(const QString &name)
{
    const QJsonValue value = property(name, QStringLiteral("text"));
    return value.isString() ? value.toString() : QStringLiteral("<none>");
}

bool ProbeClient::click(const QString &name)
{
    return settle() && succeeded(request({{"op", "click"}, {"name", name}}));
}

bool ProbeClient::type(const QString &text)
{
    return succeeded(request({{"op", "type"}, {"text", text}}));
}

bool ProbeClient::key(const QString &keys)
{
    return succeeded(request({{"op", "key"}, {"key", keys}}));
}

bool ProbeClient::closeWindow()
{
    return succeeded(request({{"op", "close"}}));
}

QList<ProbeClient::Shown> ProbeClient::shownItems()
{
    QList<Shown> items;
    const QJsonObject answer = request({{"op", "accessible"}});
    // A missing items field gives an empty list, and a non-object entry gives a Shown with empty
    // fields.
    for (const QJsonValue &value : answer.value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        items.append({item.value(QStringLiteral("objectName")).toString(),
                      item.value(QStringLiteral("type")).toString(),
                      item.value(QStringLiteral("role")).toString(),
                      item.value(QStringLiteral("name")).toString(),
                      item.value(QStringLiteral("acts")).toBool()});
    }
    return items;
}
