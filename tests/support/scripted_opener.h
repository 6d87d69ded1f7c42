#pragma once

#include "core/address_opener.h"
#include "core/errors.h"

#include <QList>
#include <QUrl>

// An address opener whose answers the test scripts: each open takes the next answer (opened,
// not opened, or a failure), then `fallback`. Closing an in-application browser view fails,
// as on a desktop, unless `closes` is set.
class ScriptedOpener : public AddressOpener
{
public:
    enum class Answer { Opened, NotOpened, Fails };

    QList<QUrl> opened;
    QList<Answer> answers;
    Answer fallback = Answer::Opened;
    bool closes = false;
    int closeRequests = 0;

    QCoro::Task<bool> open(QUrl address) override
    {
        opened << address;
        const Answer answer = answers.isEmpty() ? fallback : answers.takeFirst();
        if (answer == Answer::Fails)
            throw Failure("scripted opener failure");
        co_return answer == Answer::Opened;
    }

    QCoro::Task<> closeInAppBrowser() override
    {
        ++closeRequests;
        if (!closes)
            throw Failure("no in-application browser view");
        co_return;
    }
};
