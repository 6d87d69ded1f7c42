#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The registration page's state: the four texts as typed, the busy mark and the error line.
// A registration that succeeds while the page is shown ends in registered(), on which the
// page closes itself signed in.
class RegisterScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY inputChanged FINAL)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY inputChanged FINAL)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY inputChanged FINAL)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY inputChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged FINAL)

public:
    static constexpr auto mismatch = "Passwords do not match.";
    static constexpr auto networkError = "Network error. Please try again.";

    using QObject::QObject;

    QString user() const { return m_user; }
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString confirm() const { return m_confirm; }
    void setUser(const QString &value) { set(m_user, value); }
    void setEmail(const QString &value) { set(m_email, value); }
    void setPassword(const QString &value) { set(m_password, value); }
    void setConfirm(const QString &value) { set(m_confirm, value); }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    // Sends nothing when the two passwords differ (compared exactly); else registers with
    // the user name and e-mail trimmed and the password as typed.
    Q_INVOKABLE void submit();

signals:
    void inputChanged();
    void busyChanged();
    void errorChanged();
    void registered();

private:
    QCoro::Task<> registerAccount(QString user, QString email, QString password);
    void set(QString &field, const QString &value);
    void setBusy(bool busy);
    void setError(const QString &error);

    QString m_user;
    QString m_email;
    QString m_password;
    QString m_confirm;
    bool m_busy = false;
    QString m_error;
};
