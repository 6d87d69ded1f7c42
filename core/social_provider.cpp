/*
 * Builds a provider from its JSON object, with an empty string as each member's fallback.
 */
#include "social_provider.h"

using namespace JsonRules;

SocialProvider SocialProvider::fromJson(const Json &object)
{
    return SocialProvider{
        text(object, "id", QString()),
        text(object, "label", QString()),
        text(object, "start", QString()),
    };
}
