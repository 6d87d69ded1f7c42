#include "keychain_store.h"

#include "core/errors.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

template<typename JobType>
std::unique_ptr<JobType> makeJob(const QString &key)
{
    auto job = std::make_unique<JobType>(QString::fromLatin1(KeychainStore::serviceName));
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

[[noreturn]] void fail(const char *what, const QKeychain::Job &job)
{
    throw StoreError(std::string("keychain ") + what + " of \"" + job.key().toStdString()
                     + "\" failed: " + job.errorString().toStdString());
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    switch (co_await run(job.get())) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        fail("read", *job);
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
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        fail("delete", *job);
}
