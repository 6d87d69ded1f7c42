#pragma once

#include "core/address_opener.h"
#include "core/browser_sign_in.h"
#include "core/completion.h"
#include "linux/instance_channel.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
#include <QQuickWindow>

// Browser sign-in on Linux: the start address opens in the user's default browser; the app
// is the handler of the callback scheme (its desktop entry), so the system starts a second
// Mirask with the address the browser reached, and that one hands it over the instance
// channel. The first address of the waiting flow's scheme completes it; anything else is
// ignored. While the flow waits, a small window over the app's own offers to cancel it
// (that ends it with BrowserSignInCancelled, the code "CANCELED").
//
// Of the options, none changes anything here: the default browser is never private
// (preferEphemeral, which the app leaves off, cannot be had), the flow waits until the
// address comes or the user cancels (timeLimit), the system browser is always used
// (embeddedView), nothing is silent (silent), and the browser's tab is the provider's to
// fill, so the landing page is not shown (landingPage).
class LinuxBrowserSignIn : public QObject, public BrowserSignIn
{
    Q_OBJECT

public:
    // The sheet is made in `engine`, over its first window; the opener defaults to the
    // desktop's, which hands web addresses to the default browser.
    explicit LinuxBrowserSignIn(QQmlApplicationEngine *engine,
                                std::shared_ptr<AddressOpener> opener = {});
    ~LinuxBrowserSignIn() override;

    // Takes the instance channel; false when another instance holds it.
    bool listen(const QString &path = InstanceChannel::defaultPath());
    const InstanceChannel &channel() const { return m_channel; }

    // A new flow ends a waiting one as cancelled.
    QCoro::Task<QString> authenticate(QUrl url, QString callbackScheme,
                                      BrowserSignInOptions options) override;

    // An address handed in: completes the waiting flow when its scheme is the flow's; true
    // when it did.
    bool deliver(const QString &address);
    // The sheet's cancel.
    Q_INVOKABLE void cancel();
    bool isWaiting() const { return m_flow != nullptr; }
    QQuickWindow *sheet() const { return m_sheet; }

private:
    struct Flow
    {
        QString scheme;
        std::optional<QString> address; // none: cancelled
        Completion done;
    };

    void finish(const std::shared_ptr<Flow> &flow, std::optional<QString> address);
    void showSheet(const QUrl &url);
    void closeSheet();
    void raiseWindow();
    QQuickWindow *mainWindow() const;

    QPointer<QQmlApplicationEngine> m_engine;
    std::shared_ptr<AddressOpener> m_opener;
    InstanceChannel m_channel;
    std::shared_ptr<Flow> m_flow;
    QPointer<QQuickWindow> m_sheet;
};
