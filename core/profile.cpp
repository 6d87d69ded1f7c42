/*
 * Reads one VPN node from a JSON reply object and turns its geographic place into a map for QML.
 */
#include "profile.h"

using namespace JsonRules;

Profile Profile::fromJson(const Json &object)
{
    Profile p;
    // A missing id gives 0, and a missing name gives "Profile".
    p.id = integer(object, "id", 0);
    p.name = strictText(object, "name", QStringLiteral("Profile"));
    p.expiry = optionalStrictText(object, "expiry");
    p.status = optionalStrictText(object, "status");
    p.ovpn = strictText(object, "ovpn", QString());
    p.trial = flag(object, "trial");
    // A renew value that is not a string is ignored rather than rejected.
    if (const Json *renew = member(object, "renew"); renew && renew->is_string())
        p.renew = QString::fromStdString(renew->get<std::string>());
    // Not kept, but a non-text value still means a reply of the wrong shape.
    optionalStrictText(object, "filename");
    p.geo = GeoInfo::fromJson(object);
    return p;
}

QVariantMap Profile::geoPreset() const
{
    QVariantMap preset;
    if (geo) {
        preset.insert(QStringLiteral("code"), geo->code);
        preset.insert(QStringLiteral("country"), geo->country);
        preset.insert(QStringLiteral("city"), geo->city);
        preset.insert(QStringLiteral("ip"), geo->ip);
    }
    return preset;
}
