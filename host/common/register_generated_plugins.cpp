#include "register_generated_plugins.h"

#include "common/desktop_address_opener.h"
#include "common/keychain_store.h"
#include "core/platform_services.h"

#ifdef Q_OS_LINUX
#include "linux/linux_browser_sign_in.h"
#else
#include "common/unavailable_browser_sign_in.h"
#endif

void registerGeneratedPlugins(QQmlApplicationEngine &engine)
{
    PlatformServices::setSecureStore(std::make_shared<KeychainStore>());
#ifdef Q_OS_LINUX
    auto signIn = std::make_shared<LinuxBrowserSignIn>(&engine);
    // Only when two instances start at the same moment does one go without the channel.
    if (!signIn->listen())
        qWarning("Browser sign-in: another Mirask holds %s",
                 qPrintable(InstanceChannel::defaultPath()));
    PlatformServices::setBrowserSignIn(signIn);
#else
    Q_UNUSED(engine);
    PlatformServices::setBrowserSignIn(std::make_shared<UnavailableBrowserSignIn>());
#endif
    PlatformServices::setAddressOpener(std::make_shared<DesktopAddressOpener>());
    // The embedded web view needs no registration here: QtWebEngineQuick::initialize()
    // must run before the application object exists, so the entry point does it.
}

void unregisterGeneratedPlugins()
{
    PlatformServices::setBrowserSignIn(nullptr);
}
