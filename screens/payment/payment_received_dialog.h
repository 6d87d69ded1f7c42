#pragma once

#include "payment_received_state.h"

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Shows the payment confirmation (PaymentReceived.qml) as a modal dialog over a window.
//
//   PaymentReceivedState *state = PaymentReceivedDialog::show(item, number, total);
//   co_await qCoro(state, &PaymentReceivedState::closed);
//
// From QML: PaymentReceivedDialog.show(item, number, total).closed.connect(...).
class PaymentReceivedDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Opens the dialog centred in the window of `over` (any item made by a QML engine, or
    // the content item of a window made by one) and returns its state at once. The state's
    // closed() fires once, when "View my order" has closed the dialog; the dialog and its
    // state are deleted right after, so do not keep the pointer. Returns nullptr (with a
    // warning) when `over` has no window or no engine.
    Q_INVOKABLE static PaymentReceivedState *show(QQuickItem *over, const QString &number,
                                                  const QString &total);
};
