#pragma once

#include "core/errors.h"
#include "screens/web/web_controller.h"

#include <QCoroTimer>
#include <QList>
#include <QStringList>
#include <chrono>
#include <optional>

// A web view the test drives: it records what the tab asks of it and reports the page events
// the test makes up. Script results come from `results` (none: the script fails), one each.
class ScriptedWebController : public WebController
{
public:
    QList<QUrl> loads;
    QStringList scripts;
    QStringList evaluated;
    QList<std::optional<QVariant>> results;
    int answered = 0; // scripts that have given their result (or failed)
    QString address;
    bool history = false;
    bool backFails = false;
    int backs = 0;
    bool cookiesFail = false;
    int cookieClears = 0;

    void load(const QUrl &url) override
    {
        loads << url;
        address = url.toString();
    }
    void runScript(const QString &script) override { scripts << script; }
    QCoro::Task<QVariant> evaluate(QString script) override
    {
        evaluated << script;
        const std::optional<QVariant> result =
            results.isEmpty() ? std::nullopt : results.takeFirst();
        // A page answers later, from the event loop.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        ++answered;
        if (!result)
            throw Failure("the script gave no value");
        co_return *result;
    }
    QString currentAddress() const override { return address; }
    bool canGoBack() const override { return history; }
    void goBack() override
    {
        if (backFails)
            throw Failure("scripted failure");
        ++backs;
    }
    QCoro::Task<> clearCookies() override
    {
        ++cookieClears;
        if (cookiesFail)
            throw Failure("scripted failure");
        co_return;
    }

    // The view asks about a navigation (by default one the user started); true when the tab
    // lets it go on.
    bool navigate(const QString &to, bool mainFrame = true, bool byUser = true)
    {
        return navigationAllowed(to, mainFrame, byUser);
    }
    // A page has loaded (started, then finished).
    void finish(const QString &page)
    {
        address = page;
        emit pageStarted(page);
        emit pageFinished(page);
    }
    void reportProgress(int percent) { emit progressChanged(percent); }
};
