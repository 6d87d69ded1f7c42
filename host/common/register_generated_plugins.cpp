#include "register_generated_plugins.h"

#include "common/desktop_address_opener.h"
#include "common/keychain_store.h"
#include "common/unavailable_browser_sign_in.h"
#include "core/platform_services.h"

void registerGeneratedPlugins()
{
    PlatformServices::setSecureStore(std::make_shared<KeychainStore>());
    // The system browser's sign-in layer comes with social sign-in.
    PlatformServices::setBrowserSignIn(std::make_shared<UnavailableBrowserSignIn>());
    PlatformServices::setAddressOpener(std::make_shared<DesktopAddressOpener>());
    // The embedded web view needs no registration here: QtWebEngineQuick::initialize()
    // must run before the application object exists, so the entry point does it.
}
