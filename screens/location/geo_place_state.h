#pragma once

#include "core/geo_info.h"
#include "screens/app/screen_clock.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

// The state of one shown GeoPlace: looks its query up (unless a preset place is given),
// retries an empty answer twice while the element is still shown and the query unchanged,
// and publishes what the row shows.
//
// QML inputs: `query`, `preset` (a map {"code", "country", "city"}; an empty map, null or
// undefined is no preset), `label`, and `shown` (the GeoPlace sets it true while it stands
// in the scene). Writes to query and preset made together count as one change of inputs.
class GeoPlaceState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(QVariantMap preset READ preset WRITE setPreset NOTIFY presetChanged FINAL)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged FINAL)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(bool locating READ locating NOTIFY displayChanged FINAL)
    Q_PROPERTY(bool hasPlace READ hasPlace NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString code READ code NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString country READ country NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString city READ city NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString firstLine READ firstLine NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString secondLine READ secondLine NOTIFY displayChanged FINAL)

public:
    using Lookup = std::function<QCoro::Task<std::optional<GeoInfo>>(QString)>;

    // How long an empty answer waits before it is asked again: first, then second retry.
    struct Timing
    {
        std::chrono::milliseconds firstRetry{5000};
        std::chrono::milliseconds secondRetry{20000};
    };
    static constexpr int maxRetries = 2;

    explicit GeoPlaceState(QObject *parent = nullptr);
    ~GeoPlaceState() override;

    // Test seams: the look-up and timing of instances made from now on (QML ones too), and
    // of this instance. The default look-up is Geo::lookup.
    static void setDefaultLookupForTests(Lookup lookup);
    static void setDefaultTimingForTests(Timing timing);
    // Where the retry timer of instances made from now on comes from (null: the system's).
    static void setDefaultClockForTests(ScreenClock *clock);
    void setLookup(Lookup lookup) { m_lookup = std::move(lookup); }
    void setTiming(Timing timing) { m_timing = timing; }

    // The asset for the ten packaged codes, the flag service's "/w160/<code>.png" for any
    // other two-character code, else an empty URL (the placeholder). Any letter case.
    Q_INVOKABLE static QUrl flagSource(const QString &code);
    static bool isPackagedFlag(const QString &code);

    QString query() const { return m_query; }
    QVariantMap preset() const;
    QString label() const { return m_label; }
    bool shown() const { return m_shown; }
    void setQuery(const QString &query);
    void setPreset(const QVariantMap &preset);
    void setLabel(const QString &label);
    void setShown(bool shown);

    // A change of inputs at once, as a rebuild with these two inputs.
    void setInputs(const QString &query, const std::optional<GeoInfo> &preset);

    bool locating() const;
    std::optional<GeoInfo> place() const { return m_preset ? m_preset : m_received; }
    bool hasPlace() const { return place().has_value(); }
    QString code() const { return hasPlace() ? place()->code : QString(); }
    QString country() const { return hasPlace() ? place()->country : QString(); }
    QString city() const { return hasPlace() ? place()->city : QString(); }
    QString firstLine() const;
    QString secondLine() const { return city(); }

    // For tests: retries made for the current inputs, and whether one is pending.
    int retries() const { return m_retries; }
    bool retryPending() const;

    void classBegin() override;
    void componentComplete() override;

signals:
    void queryChanged();
    void presetChanged();
    void labelChanged();
    void shownChanged();
    void displayChanged();

private:
    struct Display
    {
        bool locating;
        std::optional<GeoInfo> place;
        QString firstLine;
        bool operator==(const Display &) const = default;
    };
    Display display() const { return {locating(), place(), firstLine()}; }
    void publish();
    void start();
    void scheduleInputsCheck();
    void applyInputs(const QString &query, const std::optional<GeoInfo> &preset);
    QCoro::Task<> run(QString query, int generation);
    void onAnswer(const QString &query, int generation, std::optional<GeoInfo> answer, bool failed);

    Lookup m_lookup;
    Timing m_timing;
    ScreenClock *m_clock;
    ScreenClock::Handle m_retryTimer;

    // The inputs as written, and those the state last acted on.
    QString m_query;
    std::optional<GeoInfo> m_presetInput;
    QString m_appliedQuery;
    std::optional<GeoInfo> m_preset;
    bool m_checkScheduled = false;
    QString m_label;

    bool m_shown = false;
    bool m_building = false;
    bool m_started = false;
    bool m_starting = false;
    int m_generation = 0;
    int m_retries = 0;
    bool m_running = false;
    std::optional<GeoInfo> m_received;
    Display m_published{false, std::nullopt, QString()};
};
