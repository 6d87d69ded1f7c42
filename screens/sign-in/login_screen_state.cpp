/*
 * Keeps the typed user and password, a busy flag and an error line, each setter emitting its
 * signal only on change. submit starts signIn unless one is running; it clears the error, awaits
 * Api::login, then either emits loggedIn or shows the refusal's message or a fixed network text.
 * openRegistration pushes the registration page and emits loggedIn only when that page returns
 * true.
 */
#include "login_screen_state.h"

#include "core/api.h"
#include "screens/app/navigator.h"

#include <QPointer>
#include <QUrl>
#include <exception>
#include <typeinfo>

void LoginScreenState::setUser(const QString &user)
{
    if (m_user == user)
        return;
    m_user = user;
    emit userChanged();
}

void LoginScreenState::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    emit passwordChanged();
}

void LoginScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void LoginScreenState::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void LoginScreenState::submit()
{
    // The busy flag stops a second sign-in from starting while one is awaited. The returned task
    // is not kept.
    if (!m_busy)
        signIn(m_user, m_password);
}

QCoro::Task<> LoginScreenState::signIn(QString user, QString password)
{
    // The screen can be destroyed during the await; self becomes null then, and nothing is touched
    // afterwards.
    QPointer<LoginScreenState> self(this);
    setBusy(true);
    setError(QString());
    bool signedIn = false;
    QString failure;
    try {
        co_await Api::login(user, password);
        signedIn = true;
    } catch (const ApiException &refused) {
        // A refusal from the API shows its own message; any other std::exception shows
        // networkError.
        failure = refused.message();
    } catch (const std::exception &error) {
        // C++ exceptions carry no stack trace: the type stands in for it.
        qWarning("Login failed: %s\n%s", error.what(), typeid(error).name());
        failure = QString::fromLatin1(networkError);
    }
    if (!self)
        co_return;
    if (signedIn)
        emit self->loggedIn();
    else
        self->setError(failure);
    // Checked again because a handler of loggedIn may have destroyed this screen.
    if (self)
        self->setBusy(false);
}

void LoginScreenState::openRegistration()
{
    registration();
}

QCoro::Task<> LoginScreenState::registration()
{
    QPointer<LoginScreenState> self(this);
    const std::optional<QVariant> result =
        co_await Navigator::push(QUrl(QString::fromLatin1(registerPage)));
    // A page closed without signing in yields no result or a false one, and nothing happens.
    if (self && result && result->toBool())
        emit self->loggedIn();
}
