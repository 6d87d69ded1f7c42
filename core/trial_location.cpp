/*
 * Builds a location from JSON, with "Trial location" as the name's fallback; GeoInfo reads its
 * place from this same object.
 */
#include "trial_location.h"

using namespace JsonRules;

TrialLocation TrialLocation::fromJson(const Json &object)
{
    return TrialLocation{
        text(object, "id", QString()),
        text(object, "name", QStringLiteral("Trial location")),
        text(object, "ip", QString()),
        GeoInfo::fromJson(object),
    };
}
