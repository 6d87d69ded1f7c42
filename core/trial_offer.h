#pragma once

#include "json_rules.h"
#include "trial_location.h"

#include <QList>

// The account's free-trial offer.
struct TrialOffer
{
    QList<TrialLocation> locations;
    qint64 days = 3;
    bool used = false;

    // Throws TypeError when "locations" is not an array of objects.
    static TrialOffer fromJson(const Json &object);
};
