/*
 * Runs a browser sign-in and receives its return address from the instance channel. authenticate
 * records a Flow holding the expected scheme, opens the start address through the opener, shows a
 * cancel sheet for the current flow, and waits on the flow's Completion. deliver, cancel and a
 * newer authenticate all end the flow through finish. finish stores the address (or none, meaning
 * cancelled), clears m_flow and closes the sheet when it is the current flow, then completes the
 * wait. Messages on the channel raise the sheet or main window, and non-empty ones are offered to
 * deliver.
 */
#include "linux_browser_sign_in.h"

#include "common/desktop_address_opener.h"
#include "core/errors.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>

namespace {

const QUrl sheetSource(QStringLiteral("qrc:/mirask/host/SignInSheet.qml"));

} // namespace

LinuxBrowserSignIn::LinuxBrowserSignIn(QQmlApplicationEngine *engine,
                                       std::shared_ptr<AddressOpener> opener)
    : m_engine(engine)
    , m_opener(opener ? std::move(opener) : std::make_shared<DesktopAddressOpener>())
{
    connect(&m_channel, &InstanceChannel::received, this, [this](const QString &message) {
        // A second start comes to the front as this instance, with or without an address.
        raiseWindow();
        if (!message.isEmpty())
            deliver(message);
    });
}

LinuxBrowserSignIn::~LinuxBrowserSignIn()
{
    closeSheet();
}

bool LinuxBrowserSignIn::listen(const QString &path)
{
    return m_channel.listen(path);
}

QCoro::Task<QString> LinuxBrowserSignIn::authenticate(QUrl url, QString callbackScheme,
                                                      BrowserSignInOptions)
{
    // The earlier caller's wait ends without an address and throws BrowserSignInCancelled.
    if (m_flow)
        finish(m_flow, std::nullopt);
    // The flow waits from the start: the browser may reach the return address before the
    // desktop has told us it opened.
    auto flow = std::make_shared<Flow>();
    flow->scheme = callbackScheme;
    m_flow = flow;
    // The object may be destroyed while suspended, so `self` tells whether members may still be
    // touched. The local opener copy keeps the opener alive across the await.
    QPointer<LinuxBrowserSignIn> self(this);
    const std::shared_ptr<AddressOpener> opener = m_opener;
    bool opened = false;
    try {
        opened = co_await opener->open(url);
    } catch (const std::exception &) {
    }
    // If an address already completed the flow during the open, a failed open is ignored and the
    // result is used.
    if (!self || (!opened && !flow->done.isDone())) {
        if (self)
            finish(flow, std::nullopt);
        throw Failure("the browser could not be opened for " + url.toDisplayString().toStdString());
    }
    // A flow finished or replaced during the open gets no sheet.
    if (m_flow == flow)
        showSheet(url);

    co_await flow->done.wait(std::chrono::milliseconds(-1));
    if (!flow->address)
        throw BrowserSignInCancelled();
    QString address = *flow->address;
    co_return address;
}

bool LinuxBrowserSignIn::deliver(const QString &address)
{
    if (!m_flow || QUrl(address).scheme().compare(m_flow->scheme, Qt::CaseInsensitive) != 0)
        return false;
    finish(m_flow, address);
    return true;
}

void LinuxBrowserSignIn::cancel()
{
    if (m_flow)
        finish(m_flow, std::nullopt);
}

void LinuxBrowserSignIn::finish(const std::shared_ptr<Flow> &flow, std::optional<QString> address)
{
    // Resetting m_flow could destroy the object `flow` refers to, so this copy keeps it alive for
    // the lines below. A flow that is no longer current leaves the newer flow's sheet alone.
    const std::shared_ptr<Flow> ending = flow; // `flow` may be m_flow itself
    if (m_flow == ending) {
        m_flow.reset();
        closeSheet();
    }
    ending->address = std::move(address);
    ending->done.complete();
}

QQuickWindow *LinuxBrowserSignIn::mainWindow() const
{
    if (!m_engine)
        return nullptr;
    for (QObject *root : m_engine->rootObjects()) {
        if (auto *window = qobject_cast<QQuickWindow *>(root))
            return window;
    }
    return nullptr;
}

void LinuxBrowserSignIn::showSheet(const QUrl &url)
{
    closeSheet();
    if (!m_engine)
        return;
    QQmlComponent component(m_engine, sheetSource);
    auto *sheet = qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{QStringLiteral("site"), url.host()}}));
    if (!sheet) {
        qWarning("Browser sign-in: no sheet: %s", qPrintable(component.errorString()));
        return;
    }
    // Without this, the QML engine could collect a window that C++ deletes itself.
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
    // canceled is declared in QML, so the string-based connection is used.
    connect(sheet, SIGNAL(canceled()), this, SLOT(cancel()));
    if (QQuickWindow *over = mainWindow()) {
        sheet->setTransientParent(over);
        sheet->setModality(Qt::WindowModal);
        // For example, a main window at x=100 and 800 wide, with a 400-wide sheet, puts the sheet
        // at x=300, a third of the way down.
        sheet->setPosition(over->x() + (over->width() - sheet->width()) / 2,
                           over->y() + (over->height() - sheet->height()) / 3);
    }
    m_sheet = sheet;
    sheet->show();
}

void LinuxBrowserSignIn::closeSheet()
{
    if (QQuickWindow *sheet = m_sheet) {
        // The pointer is cleared and the sheet disconnected before hiding it, so a late canceled
        // cannot reach cancel during teardown.
        m_sheet.clear();
        sheet->disconnect(this);
        sheet->hide();
        sheet->deleteLater();
    }
}

void LinuxBrowserSignIn::raiseWindow()
{
    // While a flow waits, the sheet comes forward rather than the main window.
    QQuickWindow *window = m_sheet ? m_sheet.data() : mainWindow();
    if (!window)
        return;
    window->show();
    window->raise();
    window->requestActivate();
}
