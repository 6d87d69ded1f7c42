#pragma once

#include "core/address_opener.h"

#include <QString>
#include <chrono>

// Opens an address with the system's default handler (browser, mail, wallet app, ...).
//
// On Linux the desktop's opener program (xdg-open) runs with the address, and its exit
// status says whether a program took it: it fails when no program handles the scheme or the
// handler fails. It may also wait for a browser that it started and that keeps running: a
// handler still running after `answerLimit` counts as opened, and is left running.
class DesktopAddressOpener : public AddressOpener
{
public:
    static constexpr std::chrono::seconds answerLimit{3};

    // `program`: the opener program, given the address as its only argument (Linux).
    explicit DesktopAddressOpener(QString program = QStringLiteral("xdg-open"));

    QCoro::Task<bool> open(QUrl address) override;
    // There is no in-application browser view here: always fails.
    QCoro::Task<> closeInAppBrowser() override;

private:
    QString m_program;
};
