#pragma once

#include <QQmlApplicationEngine>

class AppDelegate;

// The main window: starts the UI engine for the application library, which shows the
// application's root window, and registers the platform services it uses.
class MainWindow
{
public:
    explicit MainWindow(AppDelegate &delegate);
    ~MainWindow();

    // False when the application's root could not be loaded.
    bool load();

private:
    AppDelegate &m_delegate;
    QQmlApplicationEngine m_engine;
};
