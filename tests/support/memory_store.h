#pragma once

#include "core/completion.h"
#include "core/errors.h"
#include "core/secure_store.h"

#include <QHash>
#include <QString>
#include <memory>

// The keychain in memory. `broken` makes every operation fail as a locked keychain does,
// `failReads` only the reads; `holdReads` holds reads back until it completes, for screens
// that read the token when they are made.
class MemoryStore : public SecureStore
{
public:
    QHash<QString, QString> values;
    bool broken = false;
    bool failReads = false;
    std::shared_ptr<Completion> holdReads;
    int reads = 0;
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        if (const std::shared_ptr<Completion> hold = holdReads)
            co_await hold->wait(std::chrono::milliseconds(-1));
        if (broken || failReads)
            throw StoreError("the keychain is locked");
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        if (broken)
            throw StoreError("the keychain is locked");
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        if (broken)
            throw StoreError("the keychain is locked");
        values.remove(key);
        co_return;
    }
};
