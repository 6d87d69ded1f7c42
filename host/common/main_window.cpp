/*
 * Holds the QML engine for the application. load registers the platform services, runs the
 * application into the engine, and binds an application-wide Quit shortcut on the first root
 * window to the delegate's requestExit, as Qt.quit() is. The destructor unregisters the services
 * before the engine goes.
 */
#include "main_window.h"

#include "app_delegate.h"
#include "register_generated_plugins.h"
#include "screens/app/app_main.h"

#include <QKeySequence>
#include <QQuickWindow>
#include <QShortcut>

MainWindow::MainWindow(AppDelegate &delegate) : m_delegate(delegate)
{
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Qt.quit() from the application is an exit request too.
    QObject::connect(&m_engine, &QQmlEngine::quit, &m_delegate, &AppDelegate::requestExit);
}

MainWindow::~MainWindow()
{
    unregisterGeneratedPlugins();
}

bool MainWindow::load()
{
    registerGeneratedPlugins(m_engine);
    runApp(m_engine);
    if (m_engine.rootObjects().isEmpty())
        return false;
    if (auto *window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first())) {
        auto *quit = new QShortcut(QKeySequence::Quit, window);
        quit->setContext(Qt::ApplicationShortcut);
        QObject::connect(quit, &QShortcut::activated, &m_delegate, &AppDelegate::requestExit);
    }
    return true;
}
