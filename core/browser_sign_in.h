#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

// What the application asks of a sign-in flow. A layer honours what its platform can and
// accepts the rest without effect (each layer says which).
struct BrowserSignInOptions
{
    // A private session that shares no cookies with the user's browser.
    bool preferEphemeral = false;
    // How long the flow may wait for the user; none: as long as the user takes.
    std::optional<std::chrono::seconds> timeLimit;
    // An embedded web view instead of the system browser.
    bool embeddedView = false;
    // Finish without showing anything when the browser already knows the user.
    bool silent = false;
    // An HTML page shown once the return address has been reached.
    QString landingPage;
};

// Sign-in in the system browser: opens an address and completes with the full callback
// address of the given custom scheme. A cancellation by the user fails with
// BrowserSignInCancelled; every other failure with a plain Failure.
class BrowserSignIn
{
public:
    virtual ~BrowserSignIn() = default;
    virtual QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme,
                                              BrowserSignInOptions options) = 0;
};
