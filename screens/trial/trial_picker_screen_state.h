#pragma once

#include "core/trial_offer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The state of the trial picker: loads the account's trial offer, shows its locations, and
// starts the trial at the one the user taps, one start at a time. The picker's page closes
// with the name of the place where the node is being set up; a service without a picker
// (404) gets the trial web page in the picker's place.
//
// QML input: `page`, the picker's page on the navigator. The state acts on the page only
// while it is the page on top: a load or start that ends after the user has left changes
// nothing and shows nothing.
class TrialPickerScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged FINAL)
    Q_PROPERTY(Shown shown READ shown NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString messageText READ messageText NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString daysLine READ daysLine NOTIFY shownChanged FINAL)
    Q_PROPERTY(QVariantList locations READ locations NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString picking READ picking NOTIFY pickingChanged FINAL)

public:
    // Failed: the failure text and "Retry"; Used and Unavailable: a message and the premium
    // button; Choosing: the grid (with one busy tile while a start runs).
    enum class Shown { Loading, Failed, Used, Unavailable, Choosing };
    Q_ENUM(Shown)

    static constexpr auto networkError = "Network error. Please try again.";
    static constexpr auto usedText =
        "You have already used your free trial. Order a dedicated node to continue.";
    static constexpr auto unavailableText =
        "Free trials are not available right now. Please check back soon.";
    static constexpr auto trialTitle = "Start free trial";
    static constexpr auto trialPath = "/product/trial/";
    static constexpr auto webPage = "qrc:/qt/qml/Mirask/screens/web/WebPageScreen.qml";
    static constexpr int tileWidth = 160;
    static constexpr int minColumns = 2;
    static constexpr int maxColumns = 6;

    explicit TrialPickerScreenState(QObject *parent = nullptr);

    // The grid's columns for the width it has: one per whole 160, from 2 to 6.
    Q_INVOKABLE static int columnsFor(double width);
    // "Free for <days> days, one device."
    static QString daysText(qint64 days);
    // A location as QML reads it: {"id", "name", "ip", "geo"} ("geo" {"code", "country",
    // "city", "ip"}, or empty when the offer came without a place).
    static QVariantMap locationValue(const TrialLocation &location);

    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    Shown shown() const;
    QString messageText() const;
    QString daysLine() const;
    // The tiles: the offer's locations while there is a choice, else none.
    QVariantList locations() const;
    // The id of the location whose trial is being started; empty when none.
    QString picking() const { return _picking.value_or(QString()); }
    const std::optional<TrialOffer> &offer() const { return _offer; }
    const std::optional<QString> &error() const { return _error; }

    // Loads the offer ("Retry" too).
    QCoro::Task<> load();
    // Starts the trial at `location` unless a start runs.
    QCoro::Task<> pick(TrialLocation location);

    Q_INVOKABLE void retry();
    // A tap on the tile of the offer's location `index`.
    Q_INVOKABLE void pickAt(int index);
    // "Get a premium node": the picker closes and the home shell shows its Nodes tab.
    Q_INVOKABLE void showNodes();

    void classBegin() override { }
    void componentComplete() override;

signals:
    void pageChanged();
    void shownChanged();
    void pickingChanged();
    // A transient message for the user; 0 ms: the bar's usual time.
    void message(const QString &text, int milliseconds);

private:
    bool isShown() const;
    void _fail(const QString &text);
    void setPicking(std::optional<QString> id);

    QPointer<QQuickItem> m_page;
    bool m_started = false;
    std::optional<TrialOffer> _offer;
    std::optional<QString> _error;
    std::optional<QString> _picking;
};
