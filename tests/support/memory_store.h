#pragma once

#include "core/errors.h"
#include "core/secure_store.h"

#include <QHash>
#include <QString>

// The keychain in memory; `broken` makes every operation fail as a locked keychain does.
class MemoryStore : public SecureStore
{
public:
    QHash<QString, QString> values;
    bool broken = false;
    int reads = 0;
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        if (broken)
            throw StoreError("locked");
        co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        if (broken)
            throw StoreError("locked");
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        if (broken)
            throw StoreError("locked");
        values.remove(key);
        co_return;
    }
};
