#pragma once

#include "core/connector.h"
#include "core/vpn_engine.h"

#include <QObject>
#include <QStringList>

// A VPN engine the test drives: its operations only record the call and complete at once;
// the test reports the stages and byte counts a real engine would.
class ScriptedEngine : public VpnEngine
{
public:
    using VpnEngine::VpnEngine;

    QStringList calls; // "prepare", "connect <configuration>", "disconnect"

    QCoro::Task<> prepare() override;
    QCoro::Task<> connect(QString configuration) override;
    QCoro::Task<> disconnect() override;

    void reportStage(const QString &stage) { onStage(stage); }
    void reportBytes(qint64 bytesIn, qint64 bytesOut, const QString &time)
    {
        onBytes(bytesIn, bytesOut, time);
    }
};

// Sets Connector up afresh with a scripted engine (made at its next init) and a clock the
// test moves, and drives it; for C++ tests and, registered as a singleton, for QML tests. The
// outside addresses must already point at a stand-in: init checks the own address.
class EngineScript : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList calls READ calls FINAL)

public:
    static EngineScript *instance();

    // A fresh Connector whose engine is scripted; made at once (Connector::init).
    Q_INVOKABLE void install();
    // Back to a fresh Connector without an engine.
    Q_INVOKABLE void reset();

    Q_INVOKABLE void stage(const QString &stage);
    // One byte-count report, `afterMs` after the previous one.
    Q_INVOKABLE void bytes(double bytesIn, double bytesOut, const QString &time,
                           int afterMs = 1000);
    // `samples` reports a second apart, at steady rates in KB/s, as from a fresh connection.
    Q_INVOKABLE void history(int samples, double downKb, double upKb);

    // A profile for QML, which cannot build one: `status` and `expiry` empty mean none.
    Q_INVOKABLE static QVariant profile(const QString &name, const QString &ovpn,
                                        const QString &status = QString(),
                                        const QString &expiry = QString(), bool trial = false);

    QStringList calls() const;
    ScriptedEngine *engine() const { return m_engine; }

private:
    ScriptedEngine *m_engine = nullptr; // owned by Connector
    qint64 m_clock = 0;
};
