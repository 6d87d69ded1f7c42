#pragma once

#include "json_rules.h"

#include <QString>

// One social sign-in provider offered by the service.
struct SocialProvider
{
    QString id;
    QString label; // shown on its button
    QString start; // the address that starts its sign-in

    static SocialProvider fromJson(const Json &object);
};
