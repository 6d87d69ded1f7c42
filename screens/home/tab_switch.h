#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// HomeShell::showTab for QML: TabSwitch.showTab() closes the pages over the first route and
// shows the home shell's Nodes tab.
class TabSwitch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void showTab();
};
