#pragma once

#include "standin_server.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

// The accounts of the REST stand-in's model: each account's nodes and its free-trial offer.
//
//   demo / demo    four nodes: active, trial ended, paused and expired; trial used
//   trial / trial  no node, a free trial to take
//   used / used    no node, the trial already used
// Any other account (registered, social) starts like "trial".
//
// Starting a trial marks the trial used and adds an active trial node at the chosen place,
// which the profile list shows only once the set-up time has passed (10 s unless set), as a
// real node takes a while to come up.
class StandInAccounts
{
public:
    using Json = nlohmann::ordered_json;

    StandInAccounts();

    // The user names and passwords of the model's accounts.
    QList<QPair<QString, QString>> logins() const;
    // The model's answer to an account call ("/profiles", "/trial-locations", "/trial") of
    // a signed-in user, or none for any other call.
    std::optional<StandInReply> reply(const QString &call, const QString &user, const Json &body);

    // Also for a trial being set up: a test can let its node appear when it chooses.
    void setTrialSetUpTime(std::chrono::milliseconds time) { m_setUpTime = time; }
    // Replaces an account's nodes (profile objects as the service sends them).
    void setNodes(const QString &user, const Json &nodes);
    void setTrialUsed(const QString &user, bool used);
    // The trial locations every account is offered.
    static Json trialLocations();

private:
    struct Account
    {
        Json nodes = Json::array();
        bool trialUsed = false;
        // A trial node being set up since `startedAt` (ms of m_clock), shown once the set-up
        // time has passed.
        std::optional<Json> settingUp;
        qint64 startedAt = 0;
    };

    Account &account(const QString &user);
    Json nodesOf(Account &account);
    StandInReply startTrial(Account &account, const QString &location);

    QHash<QString, Account> m_accounts;
    QElapsedTimer m_clock;
    std::chrono::milliseconds m_setUpTime{10'000};
    qint64 m_nextNode = 900;
};
