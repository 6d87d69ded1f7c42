#pragma once

#include "core/address_opener.h"

// Opens an address with the system's default handler (browser, mail, wallet app, ...).
class DesktopAddressOpener : public AddressOpener
{
public:
    QCoro::Task<bool> open(QUrl address) override;
    // There is no in-application browser view here: always fails.
    QCoro::Task<> closeInAppBrowser() override;
};
