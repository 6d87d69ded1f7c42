#pragma once

#include <QGuiApplication>
#include <QQuickStyle>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

// main() of a test with real web views: the web engine shares the UI's graphics context, so
// it is set up before the application object (QTEST_MAIN cannot do that).
#define MIRASK_WEB_TEST_MAIN(TestObject)                                                           \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QtWebEngineQuick::initialize();                                                            \
        QGuiApplication app(argc, argv);                                                           \
        QQuickStyle::setStyle(QStringLiteral("Material"));                                         \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
