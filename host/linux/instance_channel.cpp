/*
 * Serves and reaches the per-user single-instance socket. A second start uses handOver and
 * addressArgument with plain system calls: it connects, checks that the listener runs as the same
 * user, and sends one newline-ended line. The running instance holds a lock file while it listens,
 * so only one process serves the path. It then rejects connections from other users, and for each
 * accepted connection it collects one line under a size and time limit before emitting received.
 */
#include "instance_channel.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A peer that has not sent its whole message by then is dropped.
constexpr std::chrono::seconds messageLimit{5};

// SO_PEERCRED reports the credentials of the process at the other end. A failed query or a short
// answer counts as a stranger.
bool peerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer)
        && peer.uid == ::geteuid();
}

// send may write only part of the data, so this loops until all of it is out. MSG_NOSIGNAL turns a
// closed peer into an error instead of a SIGPIPE, and a zero-byte send also counts as failure.
bool sendAll(int fd, const QByteArray &data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// A scheme is a letter followed by letters, digits, '+', '-' or '.', ending at the first ':'. For
// example, "mirask:x" passes, while "/home/u" and "abc" fail.
bool hasScheme(const char *text)
{
    if (!std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (const char *c = text + 1; *c; ++c) {
        if (*c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '+' && *c != '-' && *c != '.')
            return false;
    }
    return false;
}

} // namespace

QString InstanceChannel::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/mirask-instance");
}

QByteArray InstanceChannel::addressArgument(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (hasScheme(argv[i]))
            return QByteArray(argv[i]);
    }
    return {};
}

bool InstanceChannel::handOver(const QByteArray &message, const QString &path)
{
    const QByteArray line = message + '\n';
    const QByteArray file = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so the zeroed address keeps a terminating NUL. A
    // message with its own line break would arrive as two messages.
    if (line.size() > maxMessage || message.contains('\n')
        || file.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The chain short-circuits, so nothing is sent to a listener of another user, and the
    // descriptor is closed on every path.
    const bool handed =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0
        && peerIsThisUser(fd) && sendAll(fd, line);
    ::close(fd);
    return handed;
}

InstanceChannel::InstanceChannel(QObject *parent) : QObject(parent)
{
    // This limits the socket file to its owner.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString &path)
{
    // The lock decides between two instances that start together; a dead holder's lock is
    // taken over, and so is the socket it left behind.
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    // If the lock is not taken, it is released when `lock` goes out of scope. The same happens
    // when listen fails, so m_lock holds it only while serving.
    if (!lock->tryLock())
        return false;
    // Only the lock holder removes the old socket, so a live instance's socket is never removed.
    QLocalServer::removeServer(path);
    if (!m_server.listen(path))
        return false;
    m_lock = std::move(lock);
    return true;
}

void InstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        if (!peerIsThisUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One line per connection; the connection ends with it, or without it once the
        // peer has closed, sent too much or taken too long.
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        // Completion, disconnection and the timer can each call this. The shared `done` flag makes
        // every call after the first do nothing. Disconnecting first stops the other handlers from
        // running again.
        auto finish = [this, socket, buffer, done](bool complete) {
            if (*done)
                return;
            *done = true;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            if (complete)
                emit received(QString::fromUtf8(buffer->left(buffer->indexOf('\n'))));
        };
        auto consume = [socket, buffer, finish] {
            *buffer += socket->read(maxMessage);
            if (buffer->contains('\n'))
                finish(true);
            else if (buffer->size() >= maxMessage)
                finish(false);
        };
        connect(socket, &QLocalSocket::readyRead, this, consume);
        // Data that arrived just before the close is read first. If it held the line, finish(true)
        // already ran and finish(false) does nothing.
        connect(socket, &QLocalSocket::disconnected, this, [consume, finish] {
            consume();
            finish(false);
        });
        // The timer's context is the socket, so it never fires after the socket is deleted.
        QTimer::singleShot(messageLimit, socket, [finish] { finish(false); });
        // This picks up bytes that arrived before readyRead was connected.
        consume();
    }
}
