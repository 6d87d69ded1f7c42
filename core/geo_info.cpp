/*
 * Reads a GeoInfo from a decoded JSON object, normalizing the country code before checking it.
 */
#include "geo_info.h"

std::optional<GeoInfo> GeoInfo::fromJson(const Json &object)
{
    const QString code = JsonRules::text(object, "country_code", QString()).trimmed().toUpper();
    // " us" becomes "US" and passes; a missing code reads as empty and gives none.
    if (code.size() != 2)
        return std::nullopt;
    const QString country = JsonRules::text(object, "country", QString()).trimmed();
    return GeoInfo{
        JsonRules::text(object, "ip", QString()),
        code,
        country.isEmpty() ? code : country,
        JsonRules::text(object, "city", QString()).trimmed(),
    };
}
