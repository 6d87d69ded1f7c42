#pragma once

#include "core/browser_sign_in.h"
#include "core/completion.h"
#include "core/errors.h"

#include <QString>
#include <QUrl>
#include <memory>

// A browser sign-in flow that ends as the test says: with an address, the user's cancel or
// another failure; optionally only once the test releases it.
class ScriptedSignIn : public BrowserSignIn
{
public:
    enum class Ending { Address, Cancel, Fail };

    Ending ending = Ending::Address;
    QString address;
    // When set, the flow waits until it completes.
    std::shared_ptr<Completion> hold;

    int calls = 0;
    QUrl url;
    QString scheme;
    BrowserSignInOptions options;

    void endWith(const QString &returned)
    {
        ending = Ending::Address;
        address = returned;
    }
    void holdUntilReleased() { hold = std::make_shared<Completion>(); }
    void release()
    {
        if (hold)
            hold->complete();
    }

    QCoro::Task<QString> authenticate(QUrl startUrl, QString callbackScheme,
                                      BrowserSignInOptions flowOptions) override
    {
        ++calls;
        url = startUrl;
        scheme = callbackScheme;
        options = flowOptions;
        if (const std::shared_ptr<Completion> waiting = hold)
            co_await waiting->wait(std::chrono::milliseconds(-1));
        if (ending == Ending::Cancel)
            throw BrowserSignInCancelled();
        if (ending == Ending::Fail)
            throw Failure("the browser could not be opened");
        // A copy: QCoro would move the member away.
        QString returned = address;
        co_return returned;
    }
};
