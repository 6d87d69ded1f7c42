#include "desktop_address_opener.h"

#include <QDesktopServices>

QCoro::Task<bool> DesktopAddressOpener::open(QUrl address)
{
    co_return QDesktopServices::openUrl(address);
}
