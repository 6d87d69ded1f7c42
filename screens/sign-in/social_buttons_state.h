#pragma once

#include "core/social_provider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The state of one set of social sign-in buttons. The provider list is fetched once per
// process and shared by every set; an empty list is no list, and the next set that starts
// fetches again (a list that arrives then is shown by every set still without one). One
// sign-in runs at a time in each set.
class SocialButtonsState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // One map per provider: "id", "label", "icon" (an asset URL, empty: the generic sign-in
    // symbol) and "tint" (a colour, or an empty text: the picture's own colours).
    Q_PROPERTY(QVariantList providers READ providers NOTIFY providersChanged FINAL)
    // The id of the provider whose sign-in runs; empty while idle.
    Q_PROPERTY(QString signingIn READ signingIn NOTIFY signingInChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)

public:
    static constexpr auto assetBase = "qrc:/qt/qml/Mirask/assets/social/";

    explicit SocialButtonsState(QObject *parent = nullptr);
    ~SocialButtonsState() override;

    // The icon of a provider id, exactly as written: {"icon", "tint"} as in `providers`.
    static QVariantMap iconFor(const QString &id);
    // Forgets the process's provider list (tests start each case afresh).
    static void forgetProvidersForTests();

    QVariantList providers() const;
    QString signingIn() const { return m_signingIn; }
    QString error() const { return m_error; }

    // Runs the sign-in of the provider at `index` unless one runs already.
    Q_INVOKABLE void signIn(int index);

    void classBegin() override { }
    void componentComplete() override;

signals:
    void providersChanged();
    void signingInChanged();
    void errorChanged();
    // Once signed in, the token stored.
    void loggedIn();

private:
    QCoro::Task<> showWhenFetched();
    QCoro::Task<> run(SocialProvider provider);
    void setProviders(const QList<SocialProvider> &providers);
    void setSigningIn(const QString &id);
    void setError(const QString &error);

    QList<SocialProvider> m_providers;
    QString m_signingIn;
    QString m_error;
};
