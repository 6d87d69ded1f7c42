#pragma once

#include "api_exception.h"
#include "http_client.h"
#include "json_rules.h"
#include "order_status.h"
#include "profile.h"
#include "social_provider.h"
#include "trial_offer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

class QJSEngine;
class QQmlEngine;
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <optional>

// Client of the service's REST API and keeper of the sign-in token. Process-wide: the
// operations are static; the one instance only carries the observable `profilesChanged`.
// A refusal by the service throws ApiException; anything else throws a plain Failure.
class Api : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Each change asks the profile list to reload soon; the value itself means nothing.
    Q_PROPERTY(int profilesChanged READ profilesChanged NOTIFY profilesChangedChanged FINAL)

public:
    static Api *instance();
    // The QML singleton is the one instance; QML never owns it.
    static Api *create(QQmlEngine *, QJSEngine *);

    // The stored token, or none when signed out.
    static QCoro::Task<std::optional<QString>> token();
    static QCoro::Task<> login(QString username, QString password);
    // `register` is a C++ keyword.
    static QCoro::Task<> registerAccount(QString username, QString email, QString password);
    static QCoro::Task<QList<Profile>> profiles();
    // The signed-in address of a page of the service's site.
    static QCoro::Task<QString> webLink(QString path);
    // Without an id the service decides which order it reports.
    static QCoro::Task<OrderStatus> orderStatus(std::optional<qint64> id);
    static QCoro::Task<TrialOffer> trialOffer();
    // The name of the place where the trial node is being set up, possibly empty.
    static QCoro::Task<QString> startTrial(QString id);
    static QCoro::Task<> logout();
    // The social sign-in providers the service offers; empty on any failure.
    static QCoro::Task<QList<SocialProvider>> socialProviders();
    // Signs in with an outside account in the system browser and stores the token: true
    // once stored, false when the user cancelled the browser flow.
    static QCoro::Task<bool> socialLogin(SocialProvider provider);
    // Listeners of profilesChanged run before this returns.
    static void refreshProfiles();

    // The shared reply check of the order, trial-offer and trial calls.
    static Json _json(const HttpReply &reply, const QString &fallback);

    int profilesChanged() const { return m_profilesChanged; }

signals:
    void profilesChangedChanged(int profilesChanged);

private:
    Api() = default;

    int m_profilesChanged = 0;
};
