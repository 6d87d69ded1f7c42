#pragma once

#include "geo_info.h"
#include "json_rules.h"

#include <QString>
#include <optional>

// One place where a trial node can be set up.
struct TrialLocation
{
    QString id; // sent back when the trial is started
    QString name;
    QString ip; // located when no place came with the offer
    std::optional<GeoInfo> geo;

    static TrialLocation fromJson(const Json &object);
};
