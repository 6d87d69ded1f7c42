#pragma once

#include "core/browser_sign_in.h"

// Browser sign-in until its platform layers exist: every request fails with a clear error.
class UnavailableBrowserSignIn : public BrowserSignIn
{
public:
    QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme,
                                      BrowserSignInOptions options) override;
};
