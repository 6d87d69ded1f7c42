#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

// The controller of one embedded web view, as a web tab drives it. The app's views are Qt
// WebEngine ones (QuickWebController); tests may drive a tab with a scripted controller.
class WebController : public QObject
{
    Q_OBJECT

public:
    // Answers a navigation request of the page, in any frame, at once: true lets it go on.
    // Without a handler nothing is let through.
    // `mainFrame` is false inside embedded frames and for requests that name no target frame
    // (a new window); `byUser` is true for a link the user clicked or a form the user sent.
    using NavigationHandler =
        std::function<bool(const QString &address, bool mainFrame, bool byUser)>;

    using QObject::QObject;

    void setNavigationHandler(NavigationHandler handler)
    {
        m_navigationHandler = std::move(handler);
    }

    // Hands the view a GET request for the address, without extra headers or body. Throws
    // Failure when the view refuses it.
    virtual void load(const QUrl &address) = 0;
    // Runs a script in the current page without waiting for it; failures are the page's.
    virtual void runScript(const QString &script) = 0;
    // Runs a script and gives its value. Throws Failure when it fails or yields no value.
    virtual QCoro::Task<QVariant> evaluate(QString script) = 0;
    // The current address, empty when there is none.
    virtual QString currentAddress() const = 0;
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
    // Removes every cookie of the data store that all views share.
    virtual QCoro::Task<> clearCookies() = 0;

signals:
    void pageStarted(const QString &address);
    void pageFinished(const QString &address);
    void progressChanged(int percent);

protected:
    bool navigationAllowed(const QString &address, bool mainFrame, bool byUser) const
    {
        return m_navigationHandler && m_navigationHandler(address, mainFrame, byUser);
    }

private:
    NavigationHandler m_navigationHandler;
};
