#pragma once

#include "screens/web/web_tab_state.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QString>
#include <memory>

// A window of the app's size with one WebTab for `path`, made by the app's QML module. The
// web engine must have been set up before the application object.
class WebStage
{
public:
    explicit WebStage(const QString &path);

    bool ready() const { return m_window && m_state; }
    QQuickWindow *window() const { return m_window; }
    QQuickItem *tab() const { return m_tab; }
    WebTabState *state() const { return m_state; }
    // Page addresses finished since the stage was made, in order.
    QStringList finished() const;
    // Waits until a page whose address contains `part` has finished after the `after`-th
    // finished page; false after `seconds`.
    bool waitForPage(const QString &part, qsizetype after = 0, int seconds = 20) const;
    // The value of a script in the current page, as text ("<none>" when it gives none).
    QString js(const QString &script) const;

private:
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_tab = nullptr;
    WebTabState *m_state = nullptr;
    std::unique_ptr<QSignalSpy> m_finished;
};
