/*
 * Loads the account's profiles through a replaceable call and keeps the last list, the failure
 * text and the loading flags for QML. componentComplete starts everything once: the connection
 * core, listeners for the application state and the profiles change signal, a first load and the
 * minute poll. Change signals and returns to the foreground start a burst of reloads through
 * _checkSoon. load catches every error, turns an expired session into a sign-out on the next
 * frame, and replaces the list only when its signature differs.
 */
#include "profiles_screen_state.h"

#include "core/api.h"
#include "core/connector.h"
#include "screens/app/navigator.h"
#include "screens/home/home_shell.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <typeinfo>

namespace {

// Test overrides; a null clock or an empty call means the built-in default.
struct Defaults
{
    ScreenClock *clock = nullptr;
    ProfilesScreenState::ProfilesCall profiles;
    ProfilesScreenState::PickerCall picker;
};

Defaults &defaults()
{
    static Defaults d;
    return d;
}

QCoro::Task<std::optional<QVariant>> pickerPage()
{
    co_return co_await Navigator::push(QUrl(QString::fromLatin1(ProfilesScreenState::trialPicker)));
}

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

} // namespace

void ProfilesScreenState::setDefaultsForTests(ScreenClock *clock, ProfilesCall profiles,
                                              PickerCall picker)
{
    // Only states constructed after this call read the new defaults.
    defaults() = Defaults{clock, std::move(profiles), std::move(picker)};
}

void ProfilesScreenState::resetDefaultsForTests()
{
    defaults() = Defaults{};
}

ProfilesScreenState::ProfilesScreenState(QObject *parent)
    : QObject(parent)
    , m_clock(defaults().clock ? defaults().clock : &ScreenClock::system())
    , m_profilesCall(defaults().profiles ? defaults().profiles : ProfilesCall(&Api::profiles))
    , m_pickerCall(defaults().picker ? defaults().picker : PickerCall(pickerPage))
{
}

// The timers and the frame wait go with their handles; the listeners with this object.
ProfilesScreenState::~ProfilesScreenState() = default;

QString ProfilesScreenState::_sig(const QList<Profile> &profiles)
{
    QStringList parts;
    parts.reserve(profiles.size());
    for (const Profile &p : profiles) {
        // For example id 7, status active, no expiry, no trial and a configuration of size 120
        // give 7|active|null|false|120.
        parts << QString::number(p.id) + QLatin1Char('|') + orNull(p.status) + QLatin1Char('|')
                + orNull(p.expiry) + QLatin1Char('|')
                + (p.trial ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|')
                + QString::number(p.ovpn.size());
    }
    // Profiles are joined in list order, so a reordered list counts as changed.
    return parts.join(QLatin1Char(';'));
}

void ProfilesScreenState::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    emit viewChanged();
}

void ProfilesScreenState::componentComplete()
{
    if (m_created)
        return;
    m_created = true;
    Connector::init();
    // Recorded so that the first activation after start-up is told apart from a return to the
    // foreground.
    m_seenActive = qGuiApp->applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &ProfilesScreenState::_onLifecycle);
    connect(Api::instance(), &Api::profilesChangedChanged, this, &ProfilesScreenState::_onSignal);
    load(true);
    _pollTimer = m_clock->every(pollPeriod, [this] { load(true); });
}

ProfilesScreenState::Body ProfilesScreenState::body() const
{
    // A loaded list wins over an error, and an empty list shows the offer; with no list, an error
    // shows, else progress.
    if (_profiles)
        return _profiles->isEmpty() ? Body::Offer : Body::List;
    return _error ? Body::Error : Body::Progress;
}

QVariantList ProfilesScreenState::profileValues() const
{
    QVariantList values;
    if (_profiles) {
        for (const Profile &profile : *_profiles)
            values.append(QVariant::fromValue(profile));
    }
    return values;
}

void ProfilesScreenState::setLoading(bool loading)
{
    if (_loading == loading)
        return;
    _loading = loading;
    emit loadingChanged();
}

void ProfilesScreenState::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged();
}

void ProfilesScreenState::setError(std::optional<QString> error)
{
    // The error has no signal of its own and notifies through bodyChanged.
    if (_error == error)
        return;
    _error = std::move(error);
    emit bodyChanged();
}

void ProfilesScreenState::setProfiles(QList<Profile> profiles)
{
    // body is compared before and after, so bodyChanged fires only when the section changes, for
    // example from Progress to List; profilesChanged always fires.
    const Body before = body();
    _profiles = std::move(profiles);
    _error.reset();
    emit profilesChanged();
    if (body() != before)
        emit bodyChanged();
}

QCoro::Task<> ProfilesScreenState::load(bool silent)
{
    // The later call returns at once without waiting, so a pull to refresh during a poll ends as
    // soon as it starts.
    if (_loading)
        co_return;
    setLoading(true);
    if (!silent)
        setError(std::nullopt);
    const QPointer<ProfilesScreenState> self(this);
    std::optional<QList<Profile>> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await m_profilesCall();
    } catch (const ApiException &refused) {
        // An expired session shows no failure text; the sign-out waits for the next frame of the
        // view's window.
        if (refused.sessionExpired()) {
            if (self)
                self->signOutAfterFrame();
        } else {
            failure = refused.message();
        }
    } catch (const std::exception &error) {
        // C++ exceptions carry no stack trace before C++23: the type stands in for it.
        qWarning("Loading profiles failed: %s\n%s", error.what(), typeid(error).name());
        failure = QString::fromLatin1(networkError);
    } catch (...) {
        qWarning("Loading profiles failed: an unknown error\n(no stack trace)");
        failure = QString::fromLatin1(networkError);
    }
    // If the state was destroyed during the call, nothing is touched, not even _loading.
    if (!self)
        co_return;
    if (loaded) {
        // The same list, with nothing to clear: the cards keep their records.
        if (!(_profiles && !_error && _sig(*_profiles) == _sig(*loaded)))
            setProfiles(std::move(*loaded));
    } else if (failure && (!silent || !_profiles)) {
        setError(failure);
    }
    setLoading(false);
}

void ProfilesScreenState::signOutAfterFrame()
{
    // A new call replaces the handle and with it any sign-out still waiting.
    _signOutFrame = m_clock->afterFrame(m_view ? m_view->window() : nullptr, [this] { logout(); });
}

void ProfilesScreenState::_checkSoon()
{
    // Dropping the handles cancels the earlier burst's pending reloads.
    _burstTimers.clear();
    load(true);
    // The zero entry is served by the load above, so a burst makes one load now and timed ones at
    // 6, 15, 30 and 60 s.
    for (const std::chrono::seconds later : burst) {
        if (later.count() > 0)
            _burstTimers.push_back(m_clock->once(later, [this] { load(true); }));
    }
}

void ProfilesScreenState::_onSignal()
{
    _checkSoon();
}

void ProfilesScreenState::_onLifecycle(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    // The window's first activation after start-up is no return to the foreground.
    const bool back = m_seenActive;
    m_seenActive = true;
    if (back)
        _checkSoon();
}

QCoro::Task<> ProfilesScreenState::logout()
{
    // The burst timers stay; they go with the screen.
    _pollTimer.reset();
    // The connection is dropped before the token is deleted, whatever Api::logout then does.
    Connector::disconnect();
    const QPointer<ProfilesScreenState> self(this);
    try {
        co_await Api::logout();
    } catch (const std::exception &) {
        // The token is still stored: the user stays on the list.
        co_return;
    }
    // loggedOut is emitted only when the logout succeeded and the state still exists.
    if (self)
        emit self->loggedOut();
}

QCoro::Task<> ProfilesScreenState::startTrial()
{
    const QPointer<ProfilesScreenState> self(this);
    const std::optional<QVariant> result = co_await m_pickerCall();
    // Profiles are refreshed after the picker closes, whether or not a place was picked.
    Api::refreshProfiles();
    const QString place = result ? result->toString() : QString();
    if (self && !place.isEmpty()) {
        // The display time goes to QML in milliseconds: 4 s gives 4000.
        emit self->message(
            QStringLiteral("Your free trial PEV node in ") + place
                + QStringLiteral(" is being set up. It will appear here within a minute."),
            int(std::chrono::milliseconds(trialMessageTime).count()));
    }
}

QCoro::Task<> ProfilesScreenState::refreshByHand()
{
    const QPointer<ProfilesScreenState> self(this);
    // refreshing is cleared after the load even when that load was dropped because another was
    // running.
    setRefreshing(true);
    co_await load();
    if (self)
        self->setRefreshing(false);
}

void ProfilesScreenState::reload()
{
    // A visible load: it clears the error first and shows its failure even over a list.
    load();
}

void ProfilesScreenState::pullToRefresh()
{
    refreshByHand();
}

void ProfilesScreenState::signOut()
{
    logout();
}

void ProfilesScreenState::openTrial()
{
    startTrial();
}

void ProfilesScreenState::showNodes()
{
    HomeShell::showTab();
}
