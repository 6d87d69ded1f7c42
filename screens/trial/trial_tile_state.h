#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The state of one tile of the trial picker: the country code of its flag. The place is
// found the first time the tile shows its flag (a tile busy from the start waits until it
// is not), from the place that came with the offer or else by looking the address up, and is
// then kept for the life of the tile.
//
// QML inputs: `location` (TrialPickerScreenState::locationValue) and `busy`.
class TrialTileState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantMap location READ location WRITE setLocation NOTIFY locationChanged FINAL)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged FINAL)
    Q_PROPERTY(QString code READ code NOTIFY codeChanged FINAL)

public:
    using QObject::QObject;

    QVariantMap location() const { return m_location; }
    void setLocation(const QVariantMap &location);
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    // Empty while the place is pending or when none was found: the flag's placeholder.
    QString code() const { return m_code; }
    // Whether the place has been asked for.
    bool located() const { return m_located; }

    void classBegin() override { }
    void componentComplete() override;

signals:
    void locationChanged();
    void busyChanged();
    void codeChanged();

private:
    void locateOnce();
    QCoro::Task<> locate(QString address);

    QVariantMap m_location;
    bool m_busy = false;
    bool m_complete = false;
    bool m_located = false;
    QString m_code;
};
