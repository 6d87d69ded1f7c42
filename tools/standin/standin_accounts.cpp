/*
 * Models the REST server's per-user accounts: node lists, whether the trial is used, and a trial
 * node still being set up. reply routes three calls to their handlers. startTrial only stages a
 * node with a timestamp; nodesOf moves it into the list on the first /profiles after the set-up
 * time. Accounts are created on first lookup by user name. The trialPlaces table feeds both the
 * offered locations and the data of a started trial node.
 */
#include "standin_accounts.h"

#include <QDate>

namespace {

using Json = StandInAccounts::Json;

// The body is dumped compactly, and no extra headers are added.
StandInReply jsonReply(int status, const Json &body)
{
    return StandInReply{status,
                        QByteArray("application/json; charset=UTF-8"),
                        QByteArray::fromStdString(body.dump()),
                        {}};
}

// A minimal configuration naming the address with port 1194 over UDP.
std::string configuration(const std::string &address)
{
    return "client\ndev tun\nproto udp\nremote " + address + " 1194\n";
}

// One trial place: its id as sent by the client, and the data its node and offer carry.
struct Place
{
    const char *id;
    const char *name;
    const char *ip;
    const char *code;
    const char *country;
    const char *city;
    bool offered; // false: the offer leaves the place to a look-up of the address
};

// The addresses of the places left to a look-up are in the geolocation model's ranges.
const Place trialPlaces[] = {
    {"fra", "Frankfurt", "203.0.113.20", "DE", "Germany", "Frankfurt", true},
    {"sgp", "Singapore", "192.0.2.30", "SG", "Singapore", "Singapore", false},
    {"ams", "Amsterdam", "198.51.100.40", "NL", "Netherlands", "Amsterdam", false},
    {"waw", "Warsaw", "203.0.113.50", "PL", "Poland", "Warsaw", true},
    {"nyc", "New York", "203.0.113.60", "US", "United States", "New York", true},
};

// Only non-trial nodes get a renewal path built from the id, e.g. 101 gives
// "/my-account/view-order/101/". The configuration is built from the same ip.
Json node(qint64 id, const char *name, const char *status, const char *expiry, bool trial,
          const char *ip, const char *code, const char *country, const char *city)
{
    Json object = {
        {"id", id},         {"name", name},     {"filename", std::string(name) + ".ovpn"},
        {"expiry", expiry}, {"status", status}, {"trial", trial}};
    if (!trial)
        object["renew"] = "/my-account/view-order/" + std::to_string(id) + "/";
    object["ip"] = ip;
    object["country_code"] = code;
    object["country"] = country;
    object["city"] = city;
    object["ovpn"] = configuration(ip);
    return object;
}

// The four demo nodes use ids 101 to 104, below the 900 where trial nodes start.
Json demoNodes()
{
    return Json::array({
        node(101, "Frankfurt-1", "active", "2027-03-01", false, "203.0.113.10", "DE", "Germany",
             "Frankfurt"),
        node(102, "Amsterdam-Trial", "expired", "2026-12-20", true, "198.51.100.7", "NL",
             "Netherlands", "Amsterdam"),
        node(103, "Singapore-1", "paused", "2026-11-30", false, "192.0.2.14", "SG", "Singapore",
             "Singapore"),
        node(104, "Warsaw-1", "expired", "2026-10-01", false, "203.0.113.44", "PL", "Poland",
             "Warsaw"),
    });
}

} // namespace

// The clock starts here; trial start times and their checks are both read from it.
StandInAccounts::StandInAccounts()
{
    m_clock.start();
    Account demo;
    demo.nodes = demoNodes();
    demo.trialUsed = true;
    m_accounts.insert(QStringLiteral("demo"), demo);
    m_accounts.insert(QStringLiteral("trial"), Account{});
    Account used;
    used.trialUsed = true;
    m_accounts.insert(QStringLiteral("used"), used);
}

// A fixed list; the server copies it into its password table when it is constructed.
QList<QPair<QString, QString>> StandInAccounts::logins() const
{
    return {{QStringLiteral("demo"), QStringLiteral("demo")},
            {QStringLiteral("trial"), QStringLiteral("trial")},
            {QStringLiteral("used"), QStringLiteral("used")}};
}

StandInAccounts::Account &StandInAccounts::account(const QString &user)
{
    return m_accounts[user]; // a new account: no node, its trial to take
}

void StandInAccounts::setNodes(const QString &user, const Json &nodes)
{
    account(user).nodes = nodes;
}

void StandInAccounts::setTrialUsed(const QString &user, bool used)
{
    account(user).trialUsed = used;
}

// Offered places carry their country fields. The others ("sgp", "ams") go out with only id, name
// and ip, so the client has to look their address up.
Json StandInAccounts::trialLocations()
{
    Json locations = Json::array();
    for (const Place &place : trialPlaces) {
        Json location = {{"id", place.id}, {"name", place.name}, {"ip", place.ip}};
        if (place.offered) {
            location["country_code"] = place.code;
            location["country"] = place.country;
            location["city"] = place.city;
        }
        locations.push_back(location);
    }
    return locations;
}

Json StandInAccounts::nodesOf(Account &account)
{
    // The node moves over only when the profiles are asked for, not by a timer. With a 10 s set-up
    // time and a trial started at 2000 ms, a call at 11999 ms shows no new node, while one at
    // 12000 ms appends it.
    if (account.settingUp && m_clock.elapsed() - account.startedAt >= m_setUpTime.count()) {
        account.nodes.push_back(*account.settingUp);
        account.settingUp.reset();
    }
    return account.nodes;
}

// The location is checked before the used flag, so an unknown location reports "Unknown" even for
// an account whose trial is used.
StandInReply StandInAccounts::startTrial(Account &account, const QString &location)
{
    const Place *place = nullptr;
    for (const Place &p : trialPlaces) {
        if (location == QLatin1String(p.id))
            place = &p;
    }
    if (!place)
        return jsonReply(400, {{"error", "Unknown trial location."}});
    if (account.trialUsed)
        return jsonReply(400, {{"error", "You have already used your free trial."}});
    account.trialUsed = true;
    // The expiry is three days from today in ISO form, matching the "days": 3 sent by
    // /trial-locations.
    const std::string expiry = QDate::currentDate().addDays(3).toString(Qt::ISODate).toStdString();
    const std::string name = std::string(place->name) + "-Trial";
    // Ids count up from 900 across all accounts. A new trial overwrites any node still in
    // settingUp.
    account.settingUp = node(m_nextNode++, name.c_str(), "active", expiry.c_str(), true, place->ip,
                             place->code, place->country, place->city);
    account.startedAt = m_clock.elapsed();
    return jsonReply(200, {{"location", place->name}});
}

std::optional<StandInReply> StandInAccounts::reply(const QString &call, const QString &user,
                                                   const Json &body)
{
    // The account is created for any user reaching here, even for calls this model does not
    // answer.
    Account &owner = account(user);
    if (call == QLatin1String("/profiles"))
        return jsonReply(200, {{"profiles", nodesOf(owner)}});
    if (call == QLatin1String("/trial-locations"))
        return jsonReply(200,
                         {{"locations", trialLocations()}, {"days", 3}, {"used", owner.trialUsed}});
    if (call == QLatin1String("/trial")) {
        // A missing or non-string "server" becomes an empty string, which matches no place and
        // gets the 400 "Unknown trial location."
        const bool named =
            body.is_object() && body.contains("server") && body["server"].is_string();
        return startTrial(
            owner, named ? QString::fromStdString(body["server"].get<std::string>()) : QString());
    }
    // No reply tells the server to handle the call itself.
    return std::nullopt;
}
