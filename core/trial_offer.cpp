/*
 * Builds the offer from JSON. An absent "locations" leaves the list empty, a present one must be
 * an array of objects, "days" falls back to 3, and "used" is read as a flag.
 */
#include "trial_offer.h"

using namespace JsonRules;

TrialOffer TrialOffer::fromJson(const Json &object)
{
    TrialOffer offer;
    if (const Json *locations = member(object, "locations")) {
        if (!locations->is_array())
            typeError("member \"locations\"", *locations, "an array");
        for (const Json &element : *locations) {
            if (!element.is_object())
                typeError("a trial location", element, "an object");
            offer.locations.append(TrialLocation::fromJson(element));
        }
    }
    offer.days = integer(object, "days", 3);
    offer.used = flag(object, "used");
    return offer;
}
