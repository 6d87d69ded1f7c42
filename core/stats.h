#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <memory>

// One traffic sample. Samples are shared read-only; a change always publishes a new one,
// so two samples are "equal" only when they are the same object.
struct Stats
{
    Q_GADGET
    QML_VALUE_TYPE(stats)
    Q_PROPERTY(double down MEMBER down CONSTANT)
    Q_PROPERTY(double up MEMBER up CONSTANT)
    Q_PROPERTY(qint64 bytesIn MEMBER bytesIn CONSTANT)
    Q_PROPERTY(qint64 bytesOut MEMBER bytesOut CONSTANT)
    Q_PROPERTY(QString time MEMBER time CONSTANT)

public:
    double down = 0; // KB/s received, a KB being 1024 bytes
    double up = 0;   // KB/s sent
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    QString time = QStringLiteral("00:00:00");

    // The one shared zero sample.
    static std::shared_ptr<const Stats> zero();
};
