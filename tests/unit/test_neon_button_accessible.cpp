/*
 * Checks through QAccessible what assistive tools see of NeonButton: the Button role, its label as
 * Name, and a press action that runs tapAction as a tap would, once with an action set and never
 * without one. initTestCase keeps the module's registration function referenced, turns
 * accessibility on and shows one window that each row's button is parented into.
 */
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

// The Mirask module registers itself when libApp loads.
extern void qml_register_types_Mirask();

// What a screen reader sees of the theme's button: its caption as name, the button role,
// and a press that does what a tap does.
class TestNeonButtonAccessible : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pressActsLikeATap_data();
    void pressActsLikeATap();

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
};

void TestNeonButtonAccessible::initTestCase()
{
    // Taking the address into a volatile keeps the registration function referenced, so the linker
    // keeps it and "import Mirask" resolves.
    volatile auto keepModule = &qml_register_types_Mirask;
    Q_UNUSED(keepModule);
    m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Accessibility is turned on before any interface is queried.
    QAccessible::setActive(true);
    m_window.resize(400, 200);
    m_window.show();
}

void TestNeonButtonAccessible::pressActsLikeATap_data()
{
    QTest::addColumn<bool>("withAction");
    QTest::newRow("with an action") << true;
    QTest::newRow("inert") << false;
}

void TestNeonButtonAccessible::pressActsLikeATap()
{
    QFETCH(bool, withAction);
    QQmlComponent component(&m_engine);
    // Built per row: the inert row leaves tapAction unset, and presses counts the calls when it is
    // set.
    component.setData(QByteArray("import QtQuick\nimport Mirask\nNeonButton {\n"
                                 "    property int presses: 0\n    label: \"Sign in\"\n")
                          + (withAction ? "    tapAction: function() { presses += 1 }\n" : "")
                          + "}\n",
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    auto *button = qobject_cast<QQuickItem *>(made.get());
    QVERIFY2(button, qPrintable(component.errorString()));
    // Parented into the shown window's content item, so the button is part of a scene.
    button->setParentItem(m_window.contentItem());

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Sign in"));
    QAccessibleActionInterface *actions = accessible->actionInterface();
    QVERIFY(actions);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // One press gives one call with an action and none without.
    QCOMPARE(button->property("presses").toInt(), withAction ? 1 : 0);
}

QTEST_MAIN(TestNeonButtonAccessible)
#include "test_neon_button_accessible.moc"
