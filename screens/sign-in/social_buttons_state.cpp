/*
 * Keeps the social sign-in buttons of every shown set fed from one process-wide provider fetch,
 * and runs one provider's sign-in per set. The first set to complete starts a fetch held in
 * providersFuture(). Each completing set then awaits that shared result and, when the list is not
 * empty, hands it to every registered set still without providers. An empty result clears the
 * shared fetch, so the next set to complete fetches again. A sign-in marks the provider busy,
 * clears the error and awaits the login, then either emits loggedIn() or records the failure and
 * goes idle.
 */
#include "social_buttons_state.h"

#include "core/api.h"
#include "core/shared_result.h"

#include <QColor>
#include <QPointer>
#include <exception>
#include <memory>

namespace {

using ProviderFetch = SharedResult<QList<SocialProvider>>;

// The running or finished fetch of the provider list, none before the first and after an
// empty one.
std::shared_ptr<ProviderFetch> &providersFuture()
{
    static std::shared_ptr<ProviderFetch> fetch;
    return fetch;
}

// Every set that is shown, so that a list fetched for one reaches those still without one.
QList<QPointer<SocialButtonsState>> &shownSets()
{
    static QList<QPointer<SocialButtonsState>> sets;
    return sets;
}

QCoro::Task<> fetchInto(std::shared_ptr<ProviderFetch> fetch)
{
    const QList<SocialProvider> providers = co_await Api::socialProviders();
    // The shared fetch is cleared only if it is still this one, so a newer fetch started after
    // forgetProvidersForTests() survives; the clearing happens before set(), so any set completing
    // from then on starts afresh.
    if (providers.isEmpty() && providersFuture() == fetch)
        providersFuture().reset();
    fetch->set(providers);
}

struct Icon
{
    const char *id;
    const char *tint; // nullptr: the picture's own colours
};

const Icon icons[] = {{"google", "#FFFFFF"},
                      {"apple", "#FFFFFF"},
                      {"microsoft", nullptr},
                      {"facebook", "#1877F2"},
                      {"yahoo", "#B57BFF"}};

} // namespace

SocialButtonsState::SocialButtonsState(QObject *parent) : QObject(parent)
{
    // Registered at construction, before componentComplete(), so a list fetched on behalf of any
    // set reaches this one too.
    shownSets().append(this);
}

SocialButtonsState::~SocialButtonsState()
{
    // Entries of destroyed sets would also read as null through QPointer, which the broadcast
    // tests; removal keeps the list from growing.
    shownSets().removeAll(this);
}

QVariantMap SocialButtonsState::iconFor(const QString &id)
{
    QVariantMap icon;
    for (const Icon &known : icons) {
        // Matched exactly, case included: "Google" falls through to the generic entry with an
        // empty icon and a white tint.
        if (id == QLatin1String(known.id)) {
            icon.insert(QStringLiteral("icon"),
                        QString::fromLatin1(assetBase) + id + QStringLiteral(".svg"));
            icon.insert(QStringLiteral("tint"),
                        known.tint ? QString::fromLatin1(known.tint) : QString());
            return icon;
        }
    }
    icon.insert(QStringLiteral("icon"), QString());
    icon.insert(QStringLiteral("tint"), QStringLiteral("#FFFFFF"));
    return icon;
}

void SocialButtonsState::forgetProvidersForTests()
{
    providersFuture().reset();
}

QVariantList SocialButtonsState::providers() const
{
    QVariantList list;
    // Built afresh on each read, in the order of the fetched list.
    for (const SocialProvider &provider : m_providers) {
        QVariantMap entry = iconFor(provider.id);
        entry.insert(QStringLiteral("id"), provider.id);
        entry.insert(QStringLiteral("label"), provider.label);
        list.append(entry);
    }
    return list;
}

void SocialButtonsState::componentComplete()
{
    // Only the first set to complete, or the first after an empty list or a reset, starts a fetch;
    // later sets share the running or finished one.
    if (!providersFuture()) {
        providersFuture() = std::make_shared<ProviderFetch>();
        // Not awaited: the task runs until its first suspension and then completes on its own.
        fetchInto(providersFuture());
    }
    showWhenFetched();
}

QCoro::Task<> SocialButtonsState::showWhenFetched()
{
    // Copied first, so a later reset of the shared pointer does not drop the result this set waits
    // for.
    const std::shared_ptr<ProviderFetch> fetch = providersFuture();
    if (!fetch)
        co_return;
    const QList<SocialProvider> providers = co_await fetch->get();
    if (providers.isEmpty())
        co_return;
    // Every shown set with no list gets this one, including sets whose own wait ended empty
    // earlier; sets that already show a list keep it.
    for (const QPointer<SocialButtonsState> &set : shownSets()) {
        if (set && set->m_providers.isEmpty())
            set->setProviders(providers);
    }
}

void SocialButtonsState::setProviders(const QList<SocialProvider> &providers)
{
    m_providers = providers;
    emit providersChanged();
}

void SocialButtonsState::signIn(int index)
{
    // A click while a sign-in runs in this set is ignored, and so is an index outside the list:
    // index 3 with three providers returns at once.
    if (!m_signingIn.isEmpty() || index < 0 || index >= m_providers.size())
        return;
    run(m_providers.at(index));
}

QCoro::Task<> SocialButtonsState::run(SocialProvider provider)
{
    // The coroutine may outlive this object, so after the await every access goes through self,
    // which turns null if the set is destroyed.
    QPointer<SocialButtonsState> self(this);
    setSigningIn(provider.id);
    setError(QString());
    bool signedIn = false;
    QString failure;
    try {
        signedIn = co_await Api::socialLogin(provider);
    } catch (const ApiException &refused) {
        failure = refused.message();
    } catch (const std::exception &error) {
        qWarning("Social sign-in failed: %s", error.what());
        failure =
            QStringLiteral("Could not sign in with %1. Please try again.").arg(provider.label);
    }
    if (!self)
        co_return;
    if (signedIn) {
        // The buttons stay busy until the gate replaces the screen.
        emit self->loggedIn();
        co_return;
    }
    if (!failure.isNull())
        self->setError(failure);
    self->setSigningIn(QString());
}

void SocialButtonsState::setSigningIn(const QString &id)
{
    // Unchanged values emit nothing, so clearing an already empty value at the start of a run
    // stays silent.
    if (m_signingIn == id)
        return;
    m_signingIn = id;
    emit signingInChanged();
}

void SocialButtonsState::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}
