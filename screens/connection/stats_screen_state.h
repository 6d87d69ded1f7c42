#pragma once

#include "connection_view_state.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

// The state of the statistics screen of one profile: its status, time line and rates. It
// keeps no data of its own; see ConnectionViewState for what notifies when.
class StatsScreenState : public ConnectionViewState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stageChanged FINAL)
    Q_PROPERTY(QString timeText READ timeText NOTIFY sampleChanged FINAL)
    Q_PROPERTY(QString downRate READ downRate NOTIFY sampleChanged FINAL)
    Q_PROPERTY(QString upRate READ upRate NOTIFY sampleChanged FINAL)

public:
    // What the screen shows at one stage.
    struct Look
    {
        QColor colour;
        QString text;
        PowerAction power = PowerAction::None;
    };
    static Look look(const Flags &flags, const QString &stage);

    // A rate in KB/s (a KB being 1024 bytes): "0.0 KB/s", or "1.50 MB/s" from 1024 KB/s on.
    Q_INVOKABLE static QString fmtKb(double rate);
    // A byte count: "0.5 KB", or "1.00 MB" from 1024 KB on. No larger unit.
    Q_INVOKABLE static QString fmtTotal(qint64 bytes);
    // `value` with `decimals` decimals; a value exactly half-way between two results takes
    // the one farther from zero (0.25 gives 0.3, 0.35, just below a half, 0.3). No digit
    // grouping.
    static QString fixed(double value, int decimals);

    using ConnectionViewState::ConnectionViewState;

    PowerAction powerAction() const override;
    QColor statusColor() const;
    QString statusText() const;
    // The connected time while connected, else empty.
    QString timeText() const;
    QString downRate() const;
    QString upRate() const;

private:
    Look currentLook() const;
};
