/*
 * Gives QML the flag image address that GeoPlaceState picks for a code.
 */
#include "flag_sources.h"

#include "geo_place_state.h"

QUrl FlagSources::source(const QString &code) const
{
    return GeoPlaceState::flagSource(code);
}
