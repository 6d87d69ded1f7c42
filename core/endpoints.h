#pragma once

#include <QString>
#include <QStringList>

// Every outside address the application talks to or recognises. The product takes them
// from the code only; tests redirect them to loopback stand-ins with overrideForTests.
struct Endpoints
{
    QString serviceSite;         // scheme and host of the service's web site
    QString addressEcho;         // public-address echo: "?format=json" answers {"ip": ...}
    QStringList geoServices;     // the five geolocation services, in the order they are asked
    QString flagImages;          // "/w160/<code>.png"
    QString cardPaymentDomain;   // pages on this domain (or below it) are card payments
    QStringList walletLinkHosts; // universal-link hosts of crypto-wallet applications

    // The addresses in force: the built-in table unless a test has overridden it.
    static const Endpoints &current();
    // The table compiled into this build.
    static Endpoints builtIn();
    // Every contacted service under one stand-in base address (tests and the demo build).
    static Endpoints standIn(const QString &base);
    // The one test-only seam: replaces the table for the rest of the process.
    static void overrideForTests(const Endpoints &endpoints);

    // The service's REST namespace.
    QString restBase() const { return serviceSite + QStringLiteral("/wp-json/pev/v1"); }
    // The service's social sign-in namespace.
    QString socialBase() const
    {
        return serviceSite + QStringLiteral("/wp-json/mirask-social/v1/app");
    }
};
