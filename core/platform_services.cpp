/*
 * Keeps one process-wide instance of each host-supplied service in a function-local static per
 * service type and hands out references to it; asking before registration throws.
 */
#include "platform_services.h"

#include "errors.h"

namespace {

template<typename Service>
std::shared_ptr<Service> &slot()
{
    static std::shared_ptr<Service> service;
    return service;
}

template<typename Service, typename Error>
Service &registered(const char *what)
{
    // The error type depends on the service: StoreError for the secure store, Failure for the
    // other two.
    if (!slot<Service>())
        throw Error(std::string("no ") + what + " is registered");
    return *slot<Service>();
}

} // namespace

void PlatformServices::setSecureStore(std::shared_ptr<SecureStore> store)
{
    // Passing a null pointer unregisters the store, so later lookups throw again.
    slot<SecureStore>() = std::move(store);
}

SecureStore &PlatformServices::secureStore()
{
    return registered<SecureStore, StoreError>("secure store");
}

void PlatformServices::setBrowserSignIn(std::shared_ptr<BrowserSignIn> signIn)
{
    slot<BrowserSignIn>() = std::move(signIn);
}

BrowserSignIn &PlatformServices::browserSignIn()
{
    return registered<BrowserSignIn, Failure>("browser sign-in");
}

void PlatformServices::setAddressOpener(std::shared_ptr<AddressOpener> opener)
{
    slot<AddressOpener>() = std::move(opener);
}

AddressOpener &PlatformServices::addressOpener()
{
    return registered<AddressOpener, Failure>("address opener");
}
