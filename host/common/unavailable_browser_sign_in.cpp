/*
 * authenticate always throws Failure; the co_return only makes it a coroutine.
 */
#include "unavailable_browser_sign_in.h"

#include "core/errors.h"

QCoro::Task<QString> UnavailableBrowserSignIn::authenticate(QUrl, QString, BrowserSignInOptions)
{
    throw Failure("browser sign-in is not available on this platform yet");
    co_return QString();
}
