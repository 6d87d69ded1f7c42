/*
 * Loads the root QML view PevApp from the resources into the host's engine.
 */
#include "app_main.h"

#include <QQmlApplicationEngine>
#include <QUrl>

void runApp(QQmlApplicationEngine &engine)
{
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/app/PevApp.qml")));
}
