#pragma once

#include "geo_info.h"
#include "json_rules.h"

#include <QString>
#include <optional>

// One VPN node of the account, as the profiles reply lists it.
struct Profile
{
    qint64 id = 0;
    QString name;                  // identity of the active connection
    std::optional<QString> expiry;
    std::optional<QString> status; // anything but "active" marks the node inactive
    QString ovpn;                  // the whole OpenVPN configuration
    bool trial = false;
    std::optional<QString> renew;  // renewal page path of the service's site
    std::optional<GeoInfo> geo;

    // Throws TypeError when "name", "ovpn", "expiry", "status" or "filename" is not a text.
    static Profile fromJson(const Json &object);
};
