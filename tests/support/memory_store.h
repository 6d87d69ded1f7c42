#pragma once

#include "core/completion.h"
#include "core/errors.h"
#include "core/secure_store.h"

#include <QHash>
#include <memory>

// A secure store in memory whose reads can be held back or fail, for screens that read the
// token when they are made.
class MemoryStore : public SecureStore
{
public:
    QHash<QString, QString> values;
    bool failReads = false;
    // When set, reads wait until it completes.
    std::shared_ptr<Completion> holdReads;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (const std::shared_ptr<Completion> hold = holdReads)
            co_await hold->wait(std::chrono::milliseconds(-1));
        if (failReads)
            throw StoreError("the keychain is locked");
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
};
