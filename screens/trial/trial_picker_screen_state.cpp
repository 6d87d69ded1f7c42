/*
 * Drives the trial picker page. componentComplete schedules a single load, which clears the offer
 * and the error, awaits the trial offer and, if the page is still on top, either stores the
 * outcome or, on a not-found refusal, replaces the page with the web page. shown() derives the
 * screen from _error and _offer in a fixed order, and messageText, daysLine and locations all read
 * through it, so one shownChanged refreshes them together. A tap goes through pickAt to pick. pick
 * marks the location busy in _picking and refuses a second start while one runs. It then either
 * closes the page with the setup place or clears the mark and emits a message.
 */
#include "trial_picker_screen_state.h"

#include "core/api.h"
#include "screens/app/navigator.h"
#include "screens/home/home_shell.h"

#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>

TrialPickerScreenState::TrialPickerScreenState(QObject *parent) : QObject(parent)
{
}

int TrialPickerScreenState::columnsFor(double width)
{
    // Negative widths count as zero and a partial tile is dropped. Width 500 gives floor(3.125) =
    // 3 columns, width 100 gives 0, which is raised to 2, and width 1200 gives 7, which is lowered
    // to 6.
    const double whole = std::floor(std::max(width, 0.0) / tileWidth);
    return int(std::clamp(whole, double(minColumns), double(maxColumns)));
}

QString TrialPickerScreenState::daysText(qint64 days)
{
    // "days" for every number, 1 included.
    return QStringLiteral("Free for ") + QString::number(days)
        + QStringLiteral(" days, one device.");
}

QVariantMap TrialPickerScreenState::locationValue(const TrialLocation &location)
{
    // Stays empty when the location came without geo, so QML always finds a "geo" key, empty or
    // filled.
    QVariantMap geo;
    if (location.geo) {
        geo.insert(QStringLiteral("code"), location.geo->code);
        geo.insert(QStringLiteral("country"), location.geo->country);
        geo.insert(QStringLiteral("city"), location.geo->city);
        geo.insert(QStringLiteral("ip"), location.geo->ip);
    }
    QVariantMap value;
    value.insert(QStringLiteral("id"), location.id);
    value.insert(QStringLiteral("name"), location.name);
    value.insert(QStringLiteral("ip"), location.ip);
    value.insert(QStringLiteral("geo"), geo);
    return value;
}

void TrialPickerScreenState::setPage(QQuickItem *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
}

void TrialPickerScreenState::componentComplete()
{
    if (m_started)
        return;
    // The flag is set before scheduling, so a repeated componentComplete cannot start a second
    // load.
    m_started = true;
    // Once the page stands on the navigator: only a page on top takes the load's result.
    QTimer::singleShot(0, this, [this] { load(); });
}

bool TrialPickerScreenState::isShown() const
{
    return Navigator::instance()->isTop(m_page);
}

TrialPickerScreenState::Shown TrialPickerScreenState::shown() const
{
    // The checks run in order and the first match wins: a failure outranks any offer, and a used
    // offer shows as Used even when it lists locations.
    if (_error)
        return Shown::Failed;
    if (!_offer)
        return Shown::Loading;
    if (_offer->used)
        return Shown::Used;
    if (_offer->locations.isEmpty())
        return Shown::Unavailable;
    return Shown::Choosing;
}

QString TrialPickerScreenState::messageText() const
{
    switch (shown()) {
    // shown() is Failed only while _error holds a value, so this dereference always has one.
    case Shown::Failed: return *_error;
    case Shown::Used: return QString::fromLatin1(usedText);
    case Shown::Unavailable: return QString::fromLatin1(unavailableText);
    default: return QString();
    }
}

QString TrialPickerScreenState::daysLine() const
{
    return _offer ? daysText(_offer->days) : QString();
}

QVariantList TrialPickerScreenState::locations() const
{
    QVariantList values;
    // Every state but Choosing yields no tiles, and Choosing also guarantees that _offer is
    // present for the loop.
    if (shown() == Shown::Choosing) {
        for (const TrialLocation &location : _offer->locations)
            values.append(locationValue(location));
    }
    return values;
}

void TrialPickerScreenState::setPicking(std::optional<QString> id)
{
    if (_picking == id)
        return;
    _picking = std::move(id);
    emit pickingChanged();
}

QCoro::Task<> TrialPickerScreenState::load()
{
    // Clearing both puts shown() back to Loading while the request runs; this is how a retry
    // leaves Failed at once.
    _offer.reset();
    _error.reset();
    emit shownChanged();
    // The coroutine resumes after the await, when this object may already be deleted, so every
    // later access goes through self, which is null by then.
    const QPointer<TrialPickerScreenState> self(this);
    std::optional<TrialOffer> offer;
    std::optional<QString> failure;
    bool notFound = false;
    try {
        offer = co_await Api::trialOffer();
    } catch (const ApiException &refused) {
        // A lost sign-in shows like any other refusal: the picker signs nobody out.
        notFound = refused.notFound();
        failure = refused.message();
    } catch (const std::exception &) {
        failure = QString::fromLatin1(networkError);
    }
    // A result that arrives after the page was left or destroyed is dropped: nothing is stored and
    // no signal fires.
    if (!self || !self->isShown())
        co_return;
    if (notFound) {
        // The service's own trial page takes the picker's place.
        QVariantMap properties;
        properties.insert(QStringLiteral("title"), QString::fromLatin1(trialTitle));
        properties.insert(QStringLiteral("path"), QString::fromLatin1(trialPath));
        // The picker's page is swapped for the web page, which gets the trial title and path as
        // properties.
        Navigator::instance()->replace(self->m_page, QUrl(QString::fromLatin1(webPage)),
                                       properties);
        co_return;
    }
    // After a failure the offer is empty and the failure is set, so shown() becomes Failed; after
    // success it is the reverse.
    self->_offer = std::move(offer);
    self->_error = std::move(failure);
    emit self->shownChanged();
}

void TrialPickerScreenState::retry()
{
    // "Retry" shows only after a failed load, which it leaves at once.
    if (shown() == Shown::Failed)
        load();
}

void TrialPickerScreenState::pickAt(int index)
{
    // The bounds check guards against taps on a stale grid, and Choosing guarantees that _offer
    // exists for the lookup.
    if (shown() == Shown::Choosing && index >= 0 && index < _offer->locations.size())
        pick(_offer->locations.at(index));
}

QCoro::Task<> TrialPickerScreenState::pick(TrialLocation location)
{
    // One start at a time: a tap while _picking holds an id is ignored.
    if (_picking)
        co_return;
    setPicking(location.id);
    const QPointer<TrialPickerScreenState> self(this);
    std::optional<QString> place;
    QString failure;
    try {
        place = co_await Api::startTrial(location.id);
    } catch (const ApiException &refused) {
        failure = refused.message();
    } catch (const std::exception &) {
        failure = QString::fromLatin1(networkError);
    }
    // place is set only when startTrial returned. When it is empty, the page closes with the
    // tapped location's name instead.
    if (place) {
        // The start stays marked until the page is gone.
        if (self && self->isShown())
            Navigator::instance()->close(place->isEmpty() ? location.name : *place);
        co_return;
    }
    // Every failure, refused or network, goes through _fail, which clears the busy mark, provided
    // the object still exists.
    if (self)
        self->_fail(failure);
}

void TrialPickerScreenState::_fail(const QString &text)
{
    // A page that is not on top keeps its busy mark and shows no message.
    if (!isShown())
        return;
    setPicking(std::nullopt);
    emit message(text, 0);
}

void TrialPickerScreenState::showNodes()
{
    HomeShell::showTab();
}
