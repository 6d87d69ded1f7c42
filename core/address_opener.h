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
};
