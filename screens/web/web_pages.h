#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Opens one of the service's web pages as a full page over the navigator. Completes once
// the page has closed (in any way) and a profile reload has been asked for: the account's
// nodes may have changed on that page.
QCoro::Task<> openWebPage(QString title, QString path);

// The same for QML, without waiting.
class WebPages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void open(const QString &title, const QString &path);
};
