// Runs the Qt Quick tests (tst_*.qml in this folder) against the built Mirask module.
#include "core/endpoints.h"
#include "screens/location/geo_place_state.h"
#include "standin/standin_server.h"
#include "support/scripted_engine.h"

#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

// The Mirask module registers itself when libApp loads. The tests use it only through QML,
// so this reference keeps the linker from dropping the library.
extern void qml_register_types_Mirask();

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Every outside address goes to a stand-in on loopback; a place is found for the
        // documentation range 203.0.113.x without asking anyone.
        // Made here: the setup object exists before the application does.
        m_server = std::make_unique<StandInServer>();
        if (m_server->listen())
            Endpoints::overrideForTests(Endpoints::standIn(m_server->baseUrl()));
        else
            qFatal("the stand-in could not listen");
        GeoPlaceState::setDefaultLookupForTests(
            [](QString query) -> QCoro::Task<std::optional<GeoInfo>> {
                if (query.startsWith(QLatin1String("203.0.113.")))
                    co_return GeoInfo{QString(), QStringLiteral("DE"), QStringLiteral("Germany"),
                                      QStringLiteral("Frankfurt am Main")};
                co_return std::nullopt;
            });
        qmlRegisterSingletonInstance("MiraskTest", 1, 0, "EngineScript", EngineScript::instance());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        volatile auto keepModule = &qml_register_types_Mirask;
        Q_UNUSED(keepModule);
        engine->addImportPath(QStringLiteral(MIRASK_QML_IMPORT_DIR));
    }

private:
    std::unique_ptr<StandInServer> m_server;
};

QUICK_TEST_MAIN_WITH_SETUP(mirask_qml, Setup)
#include "qml_tests.moc"
