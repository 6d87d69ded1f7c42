#include "platform_services.h"

#include "errors.h"

namespace {
std::shared_ptr<SecureStore> &storeSlot()
{
    static std::shared_ptr<SecureStore> store;
    return store;
}
} // namespace

void PlatformServices::setSecureStore(std::shared_ptr<SecureStore> store)
{
    storeSlot() = std::move(store);
}

SecureStore &PlatformServices::secureStore()
{
    if (!storeSlot())
        throw StoreError("no secure store is registered");
    return *storeSlot();
}
