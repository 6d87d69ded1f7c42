#include "desktop_address_opener.h"

#include "core/completion.h"
#include "core/errors.h"

#include <QDesktopServices>
#include <QProcess>
#include <memory>

DesktopAddressOpener::DesktopAddressOpener(QString program) : m_program(std::move(program))
{
}

QCoro::Task<bool> DesktopAddressOpener::open(QUrl address)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // QDesktopServices answers true as soon as xdg-open has started, whatever it then finds.
    struct Answer
    {
        Completion given;
        bool opened = false;
    };
    auto answer = std::make_shared<Answer>();
    // Without a parent: a browser still running when the app ends is not the app's to stop.
    auto *process = new QProcess;
    process->setProgram(m_program);
    process->setArguments({QString::fromLatin1(address.toEncoded())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int code, QProcess::ExitStatus status) {
                         answer->opened = status == QProcess::NormalExit && code == 0;
                         answer->given.complete();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, answer](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         answer->given.complete();
                         process->deleteLater();
                     });
    process->start();
    if (!co_await answer->given.wait(answerLimit))
        co_return true; // still running: the handler has the address
    co_return answer->opened;
#else
    co_return QDesktopServices::openUrl(address);
#endif
}

QCoro::Task<> DesktopAddressOpener::closeInAppBrowser()
{
    throw Failure("this platform shows no in-application browser view");
    co_return;
}
