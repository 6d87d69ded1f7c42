#pragma once

#include "web_controller.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <chrono>

class QWebEngineLoadingInfo;
class QWebEngineNavigationRequest;

// The controller of a QML WebEngineView (QtWebEngine's view type is not public C++ API, so
// it is driven through its properties, slots and signals).
class QuickWebController : public WebController
{
    Q_OBJECT

public:
    // How long a script result is waited for before it counts as none.
    static constexpr std::chrono::seconds scriptLimit{10};
    // A link or form navigation this soon after the user's click or key press in the view
    // is the user's own; any other comes from the page's scripts by themselves (the view
    // reports both as a link clicked).
    static constexpr std::chrono::milliseconds userActionWindow{1000};

    // `view` is a WebEngineView; the controller turns JavaScript on and lets navigations to
    // schemes the view does not know reach the navigation handler (where they are refused or
    // handed on: the view itself never launches anything).
    explicit QuickWebController(QQuickItem *view, QObject *parent = nullptr);

    void load(const QUrl &address) override;
    void runScript(const QString &script) override;
    QCoro::Task<QVariant> evaluate(QString script) override;
    QString currentAddress() const override;
    bool canGoBack() const override;
    void goBack() override;
    QCoro::Task<> clearCookies() override;

private slots:
    void onNavigationRequested(QWebEngineNavigationRequest *request);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onLoadProgressChanged();
    void watchWindow(QQuickWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool userActedJustNow() const;

    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_window;
    QElapsedTimer m_sinceUserAction;
};
