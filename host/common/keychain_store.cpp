/*
 * Reads, writes and deletes values through QtKeychain jobs. makeJob builds each job with the
 * shared service name and options, and run starts it and awaits its finished signal. The public
 * methods then turn the job's error into a result or a thrown StoreError. On Linux, after a read
 * that found nothing and after every delete, keyringLocked asks the Secret Service over D-Bus
 * whether the default collection is locked, so a locked keyring is reported instead of passing as
 * empty.
 */
#include "keychain_store.h"

#include "core/errors.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace {

template<typename JobType>
std::unique_ptr<JobType> makeJob(const QString &key)
{
    auto job = std::make_unique<JobType>(QString::fromLatin1(KeychainStore::serviceName));
    // The unique_ptr owns the job, so the job must not delete itself after finishing.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<QKeychain::Error> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}

[[noreturn]] void fail(const char *what, const QKeychain::Job &job, const QString &reason)
{
    throw StoreError(std::string("keychain ") + what + " of \"" + job.key().toStdString()
                     + "\" failed: " + reason.toStdString());
}

[[noreturn]] void fail(const char *what, const QKeychain::Job &job)
{
    fail(what, job, job.errorString());
}

const QString lockedReason = QStringLiteral("the keyring is locked");

#ifdef Q_OS_LINUX
// The Secret Service shows a locked keyring as an empty one: until it is unlocked (through a
// prompt that may never be shown or answered) a read finds nothing and a delete "succeeds"
// without deleting. So after either, the service is asked whether the keyring that holds
// our values is locked.
QCoro::Task<bool> keyringLocked()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(get, 5000));
    // Awaiting is skipped when the reply is already in.
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusVariant> reply = watcher;
    // An error, a timeout or a reply that is not true counts as unlocked, so the read's or
    // delete's own answer stands.
    co_return reply.isValid() && reply.value().variant().toBool();
}
#else
QCoro::Task<bool> keyringLocked()
{
    co_return false;
}
#endif

} // namespace

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    switch (co_await run(job.get())) {
    case QKeychain::NoError: co_return job->textData();
    case QKeychain::EntryNotFound:
        // EntryNotFound from a locked keyring does not mean the value is absent, so it becomes a
        // failure.
        if (co_await keyringLocked())
            fail("read", *job, lockedReason);
        co_return std::nullopt;
    default: fail("read", *job);
    }
}

QCoro::Task<> KeychainStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    if (co_await run(job.get()) != QKeychain::NoError)
        fail("write", *job);
}

QCoro::Task<> KeychainStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    const QKeychain::Error error = co_await run(job.get());
    // Deleting a value that is not there counts as success, so remove can be repeated.
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        fail("delete", *job);
    if (co_await keyringLocked())
        fail("delete", *job, lockedReason);
}
