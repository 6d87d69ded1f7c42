/*
 * Holds the registration form: every field setter goes through set and shares inputChanged,
 * alongside busy and error. submit rejects a confirmation that does not match, then starts
 * registerAccount with a trimmed user and email. That coroutine keeps busy true while
 * Api::registerAccount runs, then emits registered or shows the error.
 */
#include "register_screen_state.h"

#include "core/api.h"

#include <QPointer>
#include <exception>
#include <typeinfo>

void RegisterScreenState::set(QString &field, const QString &value)
{
    // An unchanged value emits nothing, so rebinding the same text causes no work.
    if (field == value)
        return;
    field = value;
    emit inputChanged();
}

void RegisterScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void RegisterScreenState::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void RegisterScreenState::submit()
{
    if (m_busy)
        return;
    // The comparison is exact, with no trimming, and a mismatch never reaches the API.
    if (m_password != m_confirm) {
        setError(QString::fromLatin1(mismatch));
        return;
    }
    // Only the user and email are trimmed; the password goes as typed.
    registerAccount(m_user.trimmed(), m_email.trimmed(), m_password);
}

QCoro::Task<> RegisterScreenState::registerAccount(QString user, QString email, QString password)
{
    QPointer<RegisterScreenState> self(this);
    setBusy(true);
    setError(QString());
    bool registered = false;
    QString failure;
    try {
        co_await Api::registerAccount(user, email, password);
        registered = true;
    } catch (const ApiException &refused) {
        failure = refused.message();
    } catch (const std::exception &error) {
        // C++ exceptions carry no stack trace: the type stands in for it.
        qWarning("Register failed: %s\n%s", error.what(), typeid(error).name());
        failure = QString::fromLatin1(networkError);
    }
    // A page closed meanwhile stays closed; the token is stored all the same.
    if (!self)
        co_return;
    if (registered)
        emit self->registered();
    else
        self->setError(failure);
    // Checked again because a handler of registered may have closed and destroyed the page.
    if (self)
        self->setBusy(false);
}
