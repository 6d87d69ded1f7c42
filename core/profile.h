#pragma once

#include "geo_info.h"
#include "json_rules.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One VPN node of the account, as the profiles reply lists it. Screens read it from QML as
// a value (absent texts read as empty, an absent place as an empty map).
struct Profile
{
    Q_GADGET
    QML_VALUE_TYPE(profile)
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString expiry READ expiryText CONSTANT)
    Q_PROPERTY(QString status READ statusText CONSTANT)
    Q_PROPERTY(QString ovpn MEMBER ovpn CONSTANT)
    Q_PROPERTY(bool trial MEMBER trial CONSTANT)
    Q_PROPERTY(QString renew READ renewText CONSTANT)
    // {"code", "country", "city", "ip"} as GeoPlace takes a preset place.
    Q_PROPERTY(QVariantMap geo READ geoPreset CONSTANT)

public:
    qint64 id = 0;
    QString name; // identity of the active connection
    std::optional<QString> expiry;
    std::optional<QString> status; // anything but "active" marks the node inactive
    QString ovpn;                  // the whole OpenVPN configuration
    bool trial = false;
    std::optional<QString> renew; // renewal page path of the service's site
    std::optional<GeoInfo> geo;

    // Throws TypeError when "name", "ovpn", "expiry", "status" or "filename" is not a text.
    static Profile fromJson(const Json &object);

    QString expiryText() const { return expiry.value_or(QString()); }
    QString statusText() const { return status.value_or(QString()); }
    QString renewText() const { return renew.value_or(QString()); }
    QVariantMap geoPreset() const;

    bool operator==(const Profile &) const = default;
};
