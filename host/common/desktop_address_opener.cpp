#include "desktop_address_opener.h"

#include "core/errors.h"

#include <QDesktopServices>

QCoro::Task<bool> DesktopAddressOpener::open(QUrl address)
{
    co_return QDesktopServices::openUrl(address);
}

QCoro::Task<> DesktopAddressOpener::closeInAppBrowser()
{
    throw Failure("this platform shows no in-application browser view");
    co_return;
}
