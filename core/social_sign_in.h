#pragma once

#include "browser_sign_in.h"

#include <QHash>
#include <QString>
#include <chrono>

// The fixed parts of signing in with an outside account: how the provider's start address
// carries our return address, and how the address the browser comes back with is read.
namespace SocialSignIn {

// Where the service sends the browser back, and the parameter that tells it so.
inline constexpr auto returnAddress = "mirask://login";
inline constexpr auto returnParameter = "app_return";
inline constexpr auto callbackScheme = "mirask";
// The whole provider-list request, reply included.
inline constexpr std::chrono::seconds providerListLimit{10};

// `text` percent-encoded as a URI component: ASCII letters, digits and - _ . ! ~ * ' ( )
// stay, every other character becomes the escapes of its UTF-8 bytes (upper-case hex).
QString encodeUriComponent(const QString &text);

// The provider's start address with the return address appended as "app_return", after
// "&" when the address already holds a "?" anywhere, else after "?".
QString startAddress(const QString &providerStart);

// The query parameters of the address the browser came back with, read as a form: "+" is
// a space, names and values are percent-decoded, a name without "=" has an empty value
// and the last value of a repeated name counts. An empty address has none. Throws Failure
// when the address does not parse or a parameter is not UTF-8.
QHash<QString, QString> callbackParameters(const QString &address);

// What the flow is asked for: shared with the user's browser, five minutes, the system
// browser, never silent, and the page that says the user may go back to the app.
BrowserSignInOptions flowOptions();
QString landingPage();

} // namespace SocialSignIn
