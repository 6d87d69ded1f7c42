#pragma once

#include "address_opener.h"
#include "browser_sign_in.h"
#include "secure_store.h"

#include <memory>

// The services the host program supplies to the application. The host registers its
// implementations once at start; the application only calls through these interfaces.
// Asking for a service that was not registered throws a Failure.
class PlatformServices
{
public:
    static void setSecureStore(std::shared_ptr<SecureStore> store);
    static SecureStore &secureStore();

    static void setBrowserSignIn(std::shared_ptr<BrowserSignIn> signIn);
    static BrowserSignIn &browserSignIn();

    static void setAddressOpener(std::shared_ptr<AddressOpener> opener);
    static AddressOpener &addressOpener();
};
