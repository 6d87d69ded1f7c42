#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

// The application's one stack of full pages (the root window's StackView). A screen pushes
// a page and learns when it closes, with the result it closed with or none. The root view
// hands its StackView over with attach() (a StackView that defines pushPage(url, properties),
// replacePage(url, properties), popPage() and popToFirst()); the stack's first route is the
// one the window shows beneath every pushed page.
//
//   std::optional<QVariant> result = co_await Navigator::push(url, {{"profile", ...}});
//
// From QML: Navigator.open(url, properties) pushes without waiting; a page closes itself
// with Navigator.close(result) or Navigator.back().
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged FINAL)

public:
    static Navigator *instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // The StackView of the root view; a later call replaces the earlier stack.
    Q_INVOKABLE void attach(QQuickItem *stackView);

    // Pushes a page made from a QML file; completes when the page is gone, with the result
    // it was closed with, or none when it was closed any other way. Completes at once with
    // none when there is no stack.
    static QCoro::Task<std::optional<QVariant>> push(QUrl page, QVariantMap properties = {});
    // Pushes and does not wait.
    Q_INVOKABLE void open(const QUrl &page, const QVariantMap &properties = {});
    // Closes the top page with a result.
    Q_INVOKABLE void close(const QVariant &result);
    // Closes the top page without a result (the back control).
    Q_INVOKABLE void back();
    // Closes every page above the first route; each completes without a result.
    Q_INVOKABLE void popToFirst();
    // Whether `page` is the page on top, the one the user sees (a page that is closing is
    // no longer on top).
    bool isTop(const QQuickItem *page) const;
    // Replaces `page`, when it is on top, with a page made from a QML file: `page` completes
    // at once without a result; nobody waits for the new page. False when `page` is not on
    // top.
    bool replace(QQuickItem *page, const QUrl &with, const QVariantMap &properties = {});

    int depth() const;

signals:
    void depthChanged();

private:
    struct Pending;

    Navigator() = default;
    QQuickItem *topPage() const;
    void track(QQuickItem *page, std::shared_ptr<Pending> pending);

    QPointer<QQuickItem> m_stack;
    QHash<QQuickItem *, std::shared_ptr<Pending>> m_pending;
};
