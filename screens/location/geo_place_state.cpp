#include "geo_place_state.h"

#include "core/endpoints.h"
#include "core/geo.h"
#include "lookup_queue.h"

#include <QDebug>
#include <QPointer>
#include <array>
#include <exception>
#include <stdexcept>

namespace {

constexpr std::array<const char *, 10> packagedFlags{"ca", "fr", "de", "gb", "pl",
                                                     "it", "sg", "au", "in", "us"};

// Where the module's resources put assets/flags (the module's URI under /qt/qml).
const QString flagAssetBase = QStringLiteral("qrc:/qt/qml/Mirask/assets/flags/");

GeoPlaceState::Lookup &defaultLookup()
{
    static GeoPlaceState::Lookup lookup = [](QString query) {
        return Geo::lookup(std::move(query));
    };
    return lookup;
}

GeoPlaceState::Timing &defaultTiming()
{
    static GeoPlaceState::Timing timing;
    return timing;
}

ScreenClock *&defaultClock()
{
    static ScreenClock *clock = nullptr;
    return clock;
}

std::optional<GeoInfo> presetFromMap(const QVariantMap &map)
{
    if (map.isEmpty())
        return std::nullopt;
    GeoInfo info;
    info.code = map.value(QStringLiteral("code")).toString();
    info.country = map.value(QStringLiteral("country")).toString();
    info.city = map.value(QStringLiteral("city")).toString();
    info.ip = map.value(QStringLiteral("ip")).toString();
    return info;
}

// The change test compares presets by country code only; two absent presets are equal.
std::optional<QString> presetCode(const std::optional<GeoInfo> &preset)
{
    return preset ? std::optional<QString>(preset->code) : std::nullopt;
}

} // namespace

GeoPlaceState::GeoPlaceState(QObject *parent)
    : QObject(parent)
    , m_lookup(defaultLookup())
    , m_timing(defaultTiming())
    , m_clock(defaultClock() ? defaultClock() : &ScreenClock::system())
{
}

GeoPlaceState::~GeoPlaceState()
{
    // The retry timer goes with its handle; a look-up still running finds the state gone and
    // is ignored; a waiting one is dropped.
    LookupQueue::withdraw(this);
}

void GeoPlaceState::setDefaultLookupForTests(Lookup lookup)
{
    defaultLookup() = std::move(lookup);
}

void GeoPlaceState::setDefaultTimingForTests(Timing timing)
{
    defaultTiming() = timing;
}

void GeoPlaceState::setDefaultClockForTests(ScreenClock *clock)
{
    defaultClock() = clock;
}

bool GeoPlaceState::isPackagedFlag(const QString &code)
{
    const QString lower = code.toLower();
    for (const char *packaged : packagedFlags) {
        if (lower == QLatin1String(packaged))
            return true;
    }
    return false;
}

QUrl GeoPlaceState::flagSource(const QString &code)
{
    const QString lower = code.toLower();
    if (isPackagedFlag(lower))
        return QUrl(flagAssetBase + lower + QStringLiteral(".png"));
    if (lower.size() == 2)
        return QUrl(Endpoints::current().flagImages + QStringLiteral("/w160/") + lower
                    + QStringLiteral(".png"));
    return QUrl();
}

QVariantMap GeoPlaceState::preset() const
{
    if (!m_presetInput)
        return {};
    return {{QStringLiteral("code"), m_presetInput->code},
            {QStringLiteral("country"), m_presetInput->country},
            {QStringLiteral("city"), m_presetInput->city},
            {QStringLiteral("ip"), m_presetInput->ip}};
}

void GeoPlaceState::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    scheduleInputsCheck();
}

void GeoPlaceState::setPreset(const QVariantMap &preset)
{
    const std::optional<GeoInfo> next = presetFromMap(preset);
    if (next == m_presetInput)
        return;
    m_presetInput = next;
    emit presetChanged();
    scheduleInputsCheck();
}

void GeoPlaceState::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit labelChanged();
    publish();
}

void GeoPlaceState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    if (m_building)
        return;
    if (shown) {
        if (!m_started) {
            // Back on screen, perhaps for another place (a list reuses its rows): the
            // inputs written meanwhile count from now, and another place's answer goes.
            if (m_query != m_appliedQuery || presetCode(m_presetInput) != presetCode(m_preset))
                m_received.reset();
            m_appliedQuery = m_query;
            m_preset = m_presetInput;
            m_retries = 0;
            start();
        }
    } else {
        // Gone from the screen: no retry is pending any more and none is set later, and a
        // look-up still waiting for its turn is not made.
        m_retryTimer.reset();
        LookupQueue::withdraw(this);
        m_started = false;
    }
    publish();
}

void GeoPlaceState::setInputs(const QString &query, const std::optional<GeoInfo> &preset)
{
    if (query != m_query) {
        m_query = query;
        emit queryChanged();
    }
    if (preset != m_presetInput) {
        m_presetInput = preset;
        emit presetChanged();
    }
    if (!m_building)
        applyInputs(m_query, m_presetInput);
}

void GeoPlaceState::classBegin()
{
    m_building = true;
}

void GeoPlaceState::componentComplete()
{
    m_building = false;
    m_appliedQuery = m_query;
    m_preset = m_presetInput;
    if (m_shown)
        start();
    publish();
}

bool GeoPlaceState::retryPending() const
{
    return bool(m_retryTimer);
}

bool GeoPlaceState::locating() const
{
    if (m_preset || !m_started)
        return false;
    return m_running || (!m_received && retryPending());
}

QString GeoPlaceState::firstLine() const
{
    if (const std::optional<GeoInfo> shown = place())
        return shown->country;
    return locating() ? QStringLiteral("Locating...") : m_label;
}

void GeoPlaceState::publish()
{
    const Display now = display();
    if (now == m_published)
        return;
    m_published = now;
    emit displayChanged();
}

void GeoPlaceState::scheduleInputsCheck()
{
    // Query and preset written in one go (a rebuild) are checked once, after both.
    if (m_building || m_checkScheduled)
        return;
    m_checkScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_checkScheduled = false;
        applyInputs(m_query, m_presetInput);
    });
}

void GeoPlaceState::applyInputs(const QString &query, const std::optional<GeoInfo> &preset)
{
    const bool unchanged = query == m_appliedQuery && presetCode(preset) == presetCode(m_preset);
    const bool hadPreset = m_preset.has_value();
    m_appliedQuery = query;
    // The row draws the preset as given even when the change test finds nothing new.
    m_preset = preset;
    if (unchanged || !m_started) {
        publish();
        return;
    }
    m_retryTimer.reset();
    m_retries = 0;
    // Going to or from a preset replaces the waiting view, and with it the last place.
    if (hadPreset || m_preset)
        m_received.reset();
    start();
    publish();
}

void GeoPlaceState::start()
{
    m_started = true;
    ++m_generation;
    if (m_preset) {
        m_running = false;
        return;
    }
    m_running = true;
    // A cached answer completes inside this call when a look-up slot is free: publish once,
    // after it. A look-up of earlier inputs still waiting for its turn is not needed.
    m_starting = true;
    LookupQueue::withdraw(this);
    LookupQueue::enqueue(this, [this, query = m_appliedQuery, generation = m_generation] {
        return run(query, generation);
    });
    m_starting = false;
}

QCoro::Task<> GeoPlaceState::run(QString query, int generation)
{
    QPointer<GeoPlaceState> self(this);
    const Lookup lookup = m_lookup;
    std::optional<GeoInfo> answer;
    bool failed = false;
    try {
        if (!lookup)
            throw std::logic_error("no look-up");
        answer = co_await lookup(query);
    } catch (const std::exception &error) {
        failed = true;
        qWarning() << "GeoPlaceState: look-up failed:" << error.what();
    } catch (...) {
        failed = true;
        qWarning() << "GeoPlaceState: look-up failed";
    }
    if (!self)
        co_return;
    self->onAnswer(query, generation, std::move(answer), failed);
}

void GeoPlaceState::onAnswer(const QString &query, int generation, std::optional<GeoInfo> answer,
                             bool failed)
{
    // The retry rule runs before the view hears of the answer, so "Locating..." stays up.
    if (!answer && !failed && m_shown && m_started && query == m_appliedQuery
        && m_retries < maxRetries) {
        m_retryTimer =
            m_clock->once(m_retries == 0 ? m_timing.firstRetry : m_timing.secondRetry, [this] {
                m_retryTimer.reset();
                if (!m_shown)
                    return;
                start();
                publish();
            });
        ++m_retries;
    }
    // An answer to a replaced look-up is not shown.
    if (generation == m_generation) {
        m_running = false;
        m_received = std::move(answer);
    }
    if (!m_starting)
        publish();
}
