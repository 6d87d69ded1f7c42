#pragma once

#include "secure_store.h"

#include <memory>

// The services the host program supplies to the application. The host registers its
// implementations once at start; the application only calls through these interfaces.
class PlatformServices
{
public:
    static void setSecureStore(std::shared_ptr<SecureStore> store);
    // Throws StoreError when the host registered none.
    static SecureStore &secureStore();
};
