#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The sign-in screen's state: the two texts as typed, the busy mark and the error line.
// Every way in (password, registration, social sign-in) ends in loggedIn().
class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged FINAL)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)

public:
    static constexpr auto networkError = "Network error. Please try again.";
    static constexpr auto registerPage = "qrc:/qt/qml/Mirask/screens/sign-in/RegisterScreen.qml";

    using QObject::QObject;

    QString user() const { return m_user; }
    QString password() const { return m_password; }
    void setUser(const QString &user);
    void setPassword(const QString &password);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    // Signs in with the two texts exactly as typed; no check beforehand.
    Q_INVOKABLE void submit();
    // Opens the registration page over this screen; a registration or social sign-in
    // completed there closes it and signs in here.
    Q_INVOKABLE void openRegistration();

signals:
    void userChanged();
    void passwordChanged();
    void busyChanged();
    void errorChanged();
    void loggedIn();

private:
    QCoro::Task<> signIn(QString user, QString password);
    QCoro::Task<> registration();
    void setBusy(bool busy);
    void setError(const QString &error);

    QString m_user;
    QString m_password;
    bool m_busy = false;
    QString m_error;
};
