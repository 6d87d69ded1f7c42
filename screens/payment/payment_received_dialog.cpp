/*
 * Builds PaymentReceived.qml in the QML engine of the item or its window, with the window's
 * content item as parent and the number and total set at creation. It returns the state that the
 * popup exposes as paymentState. Both objects are moved to C++ ownership, and the popup deletes
 * itself later once the state emits closed.
 */
#include "payment_received_dialog.h"

#include "payment_received_state.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

PaymentReceivedState *PaymentReceivedDialog::show(QQuickItem *over, const QString &number,
                                                  const QString &total)
{
    QQuickWindow *window = over ? over->window() : nullptr;
    if (!window) {
        qWarning("PaymentReceivedDialog: the item is in no window");
        return nullptr;
    }
    // A window's content item has no engine of its own; the window made by QML has.
    QQmlEngine *engine = qmlEngine(over);
    if (!engine)
        engine = qmlEngine(window);
    if (!engine) {
        qWarning("PaymentReceivedDialog: the window was not made by a QML engine");
        return nullptr;
    }

    QQuickItem *host = window->contentItem();
    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/payment/PaymentReceived.qml")));
    QObject *popup = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(host)},
         {QStringLiteral("number"), number},
         {QStringLiteral("total"), total}});
    // A popup that lacks a paymentState of this type fails the same way as no popup at all, and is
    // deleted.
    auto *state = popup ? popup->property("paymentState").value<PaymentReceivedState *>() : nullptr;
    if (!state) {
        qWarning("PaymentReceivedDialog: %s", qPrintable(component.errorString()));
        delete popup;
        return nullptr;
    }
    // Owned here, not by the script engine: it lives until closed, then goes.
    popup->setParent(host);
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    // deleteLater, not delete, because closed is emitted from inside the popup's own call to
    // notifyClosed.
    QObject::connect(state, &PaymentReceivedState::closed, popup, &QObject::deleteLater);
    // The popup's open method is invoked by name; creation alone leaves it unopened.
    QMetaObject::invokeMethod(popup, "open");
    return state;
}
