#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

// The engine contract the connection holder works against. The engine keeps no stage of
// its own: it reports every change through onStage, synchronously, on the event loop.
class VpnEngine
{
public:
    // "connecting", "connected", "disconnecting" or "disconnected".
    using StageCallback = std::function<void(const QString &stage)>;
    // Totals received and sent, and the connected time ("hh:mm:ss") when known.
    using BytesCallback =
        std::function<void(qint64 bytesIn, qint64 bytesOut, const std::optional<QString> &time)>;
    using LogCallback = std::function<void(const QString &line)>;

    VpnEngine(StageCallback stage, BytesCallback bytes, LogCallback log)
        : onStage(std::move(stage)), onBytes(std::move(bytes)), onLog(std::move(log))
    {
    }
    virtual ~VpnEngine() = default;
    VpnEngine(const VpnEngine &) = delete;
    VpnEngine &operator=(const VpnEngine &) = delete;

    // Run once by the creator after making the engine.
    virtual QCoro::Task<> prepare() = 0;
    // Starts a connection; fails with a plain error whose message is lastError().
    virtual QCoro::Task<> connect(QString configuration) = 0;
    // Ends the running connection; never fails.
    virtual QCoro::Task<> disconnect() = 0;

    // The last failure's text; empty when there is none. Kept until the next connect.
    const QString &lastError() const { return m_lastError; }

protected:
    const StageCallback onStage;
    const BytesCallback onBytes;
    const LogCallback onLog;
    QString m_lastError;
};

// The one engine of the application, wired to the connection state holder.
std::unique_ptr<VpnEngine> createEngine(VpnEngine::LogCallback onLog);
