/*
 * Builds the table of outside addresses. publicServices holds the public hosts, standIn moves
 * every contacted service under one base, and builtIn picks between them by the compiled base.
 * current builds that table once, on its first call, and returns it unless overrideForTests has
 * filled the override, which then wins for every later call.
 */
#include "endpoints.h"

#include <optional>

namespace {

std::optional<Endpoints> &overridden()
{
    // A function-local static exists before its first use, whatever the order of static
    // initialisation; it stays empty until a test sets it.
    static std::optional<Endpoints> table;
    return table;
}

Endpoints publicServices()
{
    return Endpoints{
        QStringLiteral(MIRASK_SERVICE_URL),
        QStringLiteral("https://api.ipify.org"),
        {
            QStringLiteral("https://get.geojs.io"),   // /v1/ip/geo/<ip>.json
            QStringLiteral("https://ipwho.is"),       // /<ip>, "success"
            QStringLiteral("https://ipinfo.io"),      // /<ip>/json, "bogon"
            QStringLiteral("https://ipapi.co"),       // /<ip>/json/, "error"
            QStringLiteral("https://api.country.is"), // /<ip>, code only
        },
        QStringLiteral("https://flagcdn.com"),
        QStringLiteral("stripe.com"),
        {
            QStringLiteral("link.trustwallet.com"),
            QStringLiteral("metamask.app.link"),
            QStringLiteral("go.cb-w.com"),
        },
    };
}

} // namespace

const Endpoints &Endpoints::current()
{
    // Built on the first call only; the reference returned to it stays valid for the rest of the
    // process.
    static const Endpoints compiled = builtIn();
    const auto &table = overridden();
    return table ? *table : compiled;
}

Endpoints Endpoints::builtIn()
{
    const QString standInBase = QStringLiteral(MIRASK_STANDIN_BASE);
    return standInBase.isEmpty() ? publicServices() : standIn(standInBase);
}

Endpoints Endpoints::standIn(const QString &base)
{
    Endpoints e = publicServices();
    e.serviceSite = base;
    e.addressEcho = base + QStringLiteral("/echo");
    e.geoServices.clear();
    // The five paths geo1 to geo5 keep the public order, so service number n in the geo look-up
    // asks /geon.
    for (int i = 1; i <= 5; ++i)
        e.geoServices << base + QStringLiteral("/geo%1").arg(i);
    e.flagImages = base + QStringLiteral("/flags");
    // The card-payment domain and wallet hosts are only matched, never contacted.
    return e;
}

void Endpoints::overrideForTests(const Endpoints &endpoints)
{
    overridden() = endpoints;
}
