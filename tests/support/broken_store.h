#pragma once

#include "core/errors.h"
#include "core/secure_store.h"

// A store whose every operation fails, as a locked keychain does.
class BrokenStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        throw StoreError("locked");
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override
    {
        throw StoreError("locked");
        co_return;
    }
    QCoro::Task<> remove(QString) override
    {
        throw StoreError("locked");
        co_return;
    }
};
