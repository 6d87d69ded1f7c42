#pragma once

#include "core/secure_store.h"

// The secure store over QtKeychain: the macOS keychain there, the Secret Service
// (gnome-keyring, KWallet) on Linux. Never falls back to storing values in the clear.
class KeychainStore : public SecureStore
{
public:
    // All values live under this one service name, with the same options.
    static constexpr auto serviceName = "Mirask";

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};
