/*
 * Backs the scripted engine and its driver. The engine's operations only append to calls and
 * finish at once. install() builds a Connector whose factory makes a ScriptedEngine and keeps a
 * raw pointer to it, and whose clock reads m_clock, which bytes() moves on. stage() and bytes()
 * then feed the engine's callbacks; before install() or after reset() they reach no engine.
 */
#include "scripted_engine.h"

QCoro::Task<> ScriptedEngine::prepare()
{
    calls << QStringLiteral("prepare");
    co_return;
}

QCoro::Task<> ScriptedEngine::connect(QString configuration)
{
    calls << QStringLiteral("connect ") + configuration;
    co_return;
}

QCoro::Task<> ScriptedEngine::disconnect()
{
    calls << QStringLiteral("disconnect");
    co_return;
}

EngineScript *EngineScript::instance()
{
    // Made once and never deleted here, so C++ tests and the QML singleton share one object.
    static EngineScript *script = new EngineScript;
    return script;
}

void EngineScript::install()
{
    // The old engine goes with the old Connector, so its pointer is cleared along with the reset.
    Connector::resetForTests();
    m_engine = nullptr;
    m_clock = 0;
    Connector::Timing timing;
    timing.switchPause = std::chrono::milliseconds(50);
    // The tunnel-side checks are not what these tests look at: keep them out of the way.
    timing.firstTunnelCheck = std::chrono::milliseconds(60'000);
    timing.echoLimit = std::chrono::milliseconds(2'000);
    timing.resolveLimit = std::chrono::milliseconds(2'000);
    Connector::overrideForTests(
        [this](VpnEngine::StageCallback onStage, VpnEngine::BytesCallback onBytes,
               VpnEngine::LogCallback onLog) {
            auto made = std::make_unique<ScriptedEngine>(std::move(onStage), std::move(onBytes),
                                                         std::move(onLog));
            // Only a raw pointer stays here; the returned engine belongs to the Connector.
            m_engine = made.get();
            return made;
        },
        [this] { return m_clock; }, timing);
    Connector::init();
}

void EngineScript::reset()
{
    Connector::resetForTests();
    m_engine = nullptr;
}

void EngineScript::stage(const QString &stage)
{
    if (m_engine)
        m_engine->reportStage(stage);
}

void EngineScript::bytes(double bytesIn, double bytesOut, const QString &time, int afterMs)
{
    // The clock moves even without an engine, so later reports are timed from here.
    m_clock += afterMs;
    if (m_engine)
        m_engine->reportBytes(qint64(bytesIn), qint64(bytesOut), time);
}

void EngineScript::history(int samples, double downKb, double upKb)
{
    for (int i = 0; i < samples; ++i) {
        // Example: with downKb 10, i = 2 gives time "00:00:03" and 20480 bytes in; counts grow by
        // the same step each second, so the rate stays steady.
        const int seconds = i + 1;
        const QString time = QStringLiteral("%1:%2:%3")
                                 .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        bytes(i * downKb * 1024, i * upKb * 1024, time);
    }
}

QStringList EngineScript::calls() const
{
    return m_engine ? m_engine->calls : QStringList();
}

QVariant EngineScript::profile(const QString &name, const QString &ovpn, const QString &status,
                               const QString &expiry, bool trial)
{
    Profile p;
    p.id = 42;
    p.name = name;
    p.ovpn = ovpn;
    // Empty status or expiry leaves Profile's own value for that field.
    if (!status.isEmpty())
        p.status = status;
    if (!expiry.isEmpty())
        p.expiry = expiry;
    p.trial = trial;
    return QVariant::fromValue(p);
}
