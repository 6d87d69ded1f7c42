// Runs the Qt Quick tests (tst_*.qml in this folder) against the built Mirask module.
#include "core/endpoints.h"

#include <QQmlEngine>
#include <QtQuickTest>

// The Mirask module registers itself when libApp loads. The tests use it only through QML,
// so this reference keeps the linker from dropping the library.
extern void qml_register_types_Mirask();

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        volatile auto keepModule = &qml_register_types_Mirask;
        Q_UNUSED(keepModule);
        engine->addImportPath(QStringLiteral(MIRASK_QML_IMPORT_DIR));
        // The root view's sign-in screen asks for the social providers: at a loopback port
        // that refuses, never at the service.
        Endpoints::overrideForTests(Endpoints::standIn(QStringLiteral("http://127.0.0.1:1")));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(mirask_qml, Setup)
#include "qml_tests.moc"
