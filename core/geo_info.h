#pragma once

#include "json_rules.h"

#include <QString>
#include <optional>

// Where an address is: country code (two upper-case letters), country name, city.
struct GeoInfo
{
    QString ip;
    QString code;
    QString country; // never empty: the code when no name is known
    QString city;

    // Reads "country_code", "country", "ip" and "city" of a profile or location object;
    // none when the code is not two characters.
    static std::optional<GeoInfo> fromJson(const Json &object);

    bool operator==(const GeoInfo &) const = default;
};
