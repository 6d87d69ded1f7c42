#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>

class QLockFile;

// The per-user single-instance channel: a local socket in the user's runtime folder,
// readable and writable by its owner only. A second start of the app hands its message (an
// address the system started it with, or nothing) to the running instance and ends. Only a
// process of the same user may hand a message in; the other side is checked the same way.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    // One message, the line break that ends it included, is at most this long.
    static constexpr qsizetype maxMessage = 16 * 1024;

    // "<runtime folder>/mirask-instance".
    static QString defaultPath();
    // Hands `message` (one line) to the instance that listens at `path`: false when none
    // does, or it belongs to another user. Plain system calls: it runs before the
    // application object exists and returns at once.
    static bool handOver(const QByteArray &message, const QString &path = defaultPath());
    // The first start-up argument that is an address (has a scheme), else empty.
    static QByteArray addressArgument(int argc, char *argv[]);

    explicit InstanceChannel(QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Listens at `path` unless a live instance holds it already (false then). A socket left
    // behind by an instance that died is replaced.
    bool listen(const QString &path = defaultPath());
    bool isListening() const { return m_server.isListening(); }
    QString path() const { return m_server.fullServerName(); }

signals:
    void received(const QString &message);

private:
    void accept();

    QLocalServer m_server;
    std::unique_ptr<QLockFile> m_lock;
};
