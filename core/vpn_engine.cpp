/*
 * Makes the application's engine: a MacEngine whose stage and byte reports go to Connector's
 * handlers.
 */
#include "vpn_engine.h"

#include "connector.h"
#include "mac_engine.h"

std::unique_ptr<VpnEngine> createEngine(VpnEngine::LogCallback onLog)
{
    return std::make_unique<MacEngine>(&Connector::_handleStage, &Connector::_handleBytes,
                                       std::move(onLog));
}
