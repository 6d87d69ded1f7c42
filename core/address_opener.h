#pragma once

#include <QCoroTask>
#include <QUrl>

// Hands an address to the system in external-application mode: web addresses to the
// default browser, other schemes to the application that handles them.
class AddressOpener
{
public:
    virtual ~AddressOpener() = default;
    // Whether the system opened it.
    virtual QCoro::Task<bool> open(QUrl address) = 0;
    // Closes a browser view the opener showed inside the application. Throws Failure where
    // the opener shows none (desktop systems open the real browser).
    virtual QCoro::Task<> closeInAppBrowser() = 0;
};
