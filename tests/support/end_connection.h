#pragma once

#include "core/connector.h"
#include "support/processes.h"

#include <QDir>
#include <QtTest>

// After a test of real connections, also a failed one: ends the holder's connection, kills
// whatever still runs with `scratch` (the test's temporary folder) on its command line, such
// as an OpenVPN that a failure left behind, and checks that the engine left no working
// folder there.
inline void endConnection(const QString &scratch)
{
    if (Connector::instance()->stage() != QLatin1String("disconnected")) {
        Connector::disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(Connector::instance()->stage(), QStringLiteral("disconnected"),
                                  8000);
    }
    Connector::resetForTests();
    killProcessesNaming(scratch);
    QCOMPARE(QDir(scratch).entryList({QStringLiteral("mirask*")}, QDir::Dirs), QStringList());
}
