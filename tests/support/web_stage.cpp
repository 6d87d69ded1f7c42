/*
 * Builds a test window from inline QML that holds one WebTab, then finds the tab, its WebTabState
 * and that state's controller, so tests can watch finished pages and run scripts in them. The
 * constructor sets everything up: finished() reads the spy it attaches, waitForPage() polls
 * finished(), and js() awaits the controller's evaluate().
 */
#include "web_stage.h"

#include "support/await_task.h"

#include <QTest>

WebStage::WebStage(const QString &path)
{
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_engine.setInitialProperties({{QStringLiteral("path"), path}});
    m_engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\n"
                      "import Mirask\n"
                      "ApplicationWindow {\n"
                      "    property alias path: tab.path\n"
                      "    width: 420; height: 760; visible: true\n"
                      "    Material.theme: Material.Dark\n"
                      "    color: Neon.surface\n"
                      "    WebTab { id: tab; objectName: \"tab\"; anchors.fill: parent }\n"
                      "}\n");
    // Each lookup goes ahead only when the one before it succeeded, so a failure leaves the later
    // pointers null, and ready() reports that.
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().value(0));
    if (!m_window)
        return;
    m_tab = m_window->findChild<QQuickItem *>(QStringLiteral("tab"));
    m_state = m_tab ? m_tab->property("webState").value<WebTabState *>() : nullptr;
    // The spy is attached only when a controller exists; without one, finished() gives an empty
    // list and waitForPage() waits out its whole limit.
    if (m_state && m_state->controller())
        m_finished =
            std::make_unique<QSignalSpy>(m_state->controller(), &WebController::pageFinished);
}

QStringList WebStage::finished() const
{
    QStringList pages;
    if (m_finished) {
        for (const QList<QVariant> &arguments : *m_finished)
            pages << arguments.at(0).toString();
    }
    return pages;
}

bool WebStage::waitForPage(const QString &part, qsizetype after, int seconds) const
{
    return QTest::qWaitFor(
        [&] {
            const QStringList pages = finished();
            // Starting at `after` skips pages that finished before the caller acted; with after =
            // 2, only the third finished page and later ones count.
            for (qsizetype i = after; i < pages.size(); ++i) {
                if (pages.at(i).contains(part))
                    return true;
            }
            return false;
        },
        seconds * 1000);
}

QString WebStage::js(const QString &script) const
{
    try {
        return awaitTask(m_state->controller()->evaluate(script)).toString();
    } catch (...) {
        return QStringLiteral("<none>");
    }
}
