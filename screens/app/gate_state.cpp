/*
 * Decides whether the gate shows progress, sign-in or home. m_signedIn stays empty until
 * readToken(), started in componentComplete(), has read the stored token. A signIn() or signOut()
 * that comes before the read finishes wins over it. set() emits shownChanged only on a real
 * change.
 */
#include "gate_state.h"

#include "core/api.h"

#include <QPointer>
#include <exception>

GateState::GateState(QObject *parent) : QObject(parent)
{
}

GateState::Shown GateState::shown() const
{
    if (!m_signedIn)
        return Shown::Progress;
    return *m_signedIn ? Shown::Home : Shown::SignIn;
}

void GateState::componentComplete()
{
    readToken();
}

QCoro::Task<> GateState::readToken()
{
    // The gate may be destroyed while the read is suspended, so the guard is checked before
    // touching members.
    QPointer<GateState> self(this);
    bool present = false;
    try {
        // A stored empty text is a token too: the service judges it.
        present = (co_await Api::token()).has_value();
    } catch (const std::exception &error) {
        qWarning("Reading the stored sign-in failed: %s", error.what());
    }
    if (self && !self->m_signedIn)
        self->set(present);
}

void GateState::signIn()
{
    set(true);
}

void GateState::signOut()
{
    set(false);
}

void GateState::set(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    emit shownChanged();
}
