#pragma once

#include "screens/app/app_main.h"
#include "support/find_item.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

// The app's root view as the host runs it, with a user's hands: click an item by its
// objectName, type into a field, read an item's property.
struct AppStage
{
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

    AppStage()
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        runApp(engine);
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    }

    // The first visible item of that name, once pages have stopped moving: during a
    // transition the page that leaves still shows its own items of the same names.
    QQuickItem *item(const QString &name) const
    {
        settle();
        return window ? visibleItem(window->contentItem(), name) : nullptr;
    }

    static QQuickItem *visibleItem(QQuickItem *under, const QString &name)
    {
        return findVisibleItem(under, name);
    }

    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }

    // Pages come and go with a transition: a hand waits until it has ended.
    bool settle() const
    {
        QObject *stack =
            window ? window->findChild<QObject *>(QStringLiteral("navigator")) : nullptr;
        return stack && QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); });
    }

    // The window as drawn once pages have stopped moving and the glows have filled their
    // offscreen textures over the next frames.
    QImage shot() const
    {
        settle();
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        for (int tries = 0; frames.count() < 4 && tries < 100; ++tries) {
            window->update();
            QTest::qWait(20);
        }
        return window->grabWindow();
    }

    void click(QQuickItem *target) const
    {
        settle();
        const QPointF centre(target->width() / 2, target->height() / 2);
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
    }

    void type(const QString &field, const QString &text) const
    {
        if (QQuickItem *target = item(field)) {
            click(target);
            for (const QChar c : text)
                QTest::keyClick(window, c.toLatin1());
        }
    }
};
