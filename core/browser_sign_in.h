#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

// Sign-in in the system browser: opens an address and completes with the full callback
// address of the given custom scheme. A cancellation by the user fails with
// BrowserSignInCancelled; every other failure with a plain Failure.
class BrowserSignIn
{
public:
    virtual ~BrowserSignIn() = default;
    virtual QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme,
                                              bool preferEphemeral) = 0;
};
