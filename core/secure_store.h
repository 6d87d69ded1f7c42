#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The platform's secure key-value store (the keychain). Every operation completes later;
// a failure of the store throws StoreError, never falls back to plain storage.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    // The stored text, or none when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Replaces any earlier value.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deleting a missing value is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};
