/*
 * Lets C++ coroutines and QML push pages onto the attached StackView and await their closing. Each
 * page made by push() gets a shared Pending record, kept in m_pending by page. close() stores a
 * result there. The page's destruction, or replace(), completes the record and resumes the
 * awaiting push() with the stored result or none.
 */
#include "navigator.h"

#include "core/completion.h"

#include <QQmlEngine>

struct Navigator::Pending
{
    Completion closed;
    std::optional<QVariant> result;
};

Navigator *Navigator::instance()
{
    // Created on first use and never deleted; create() marks it C++-owned so that the QML engine
    // does not destroy it.
    static Navigator *navigator = new Navigator;
    return navigator;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void Navigator::attach(QQuickItem *stackView)
{
    // The old stack's connections to this object are dropped so its depth changes stop being
    // forwarded. depthChanged fires even when the depth did not change.
    if (m_stack)
        disconnect(m_stack, nullptr, this, nullptr);
    m_stack = stackView;
    if (m_stack)
        connect(m_stack, SIGNAL(depthChanged()), this, SIGNAL(depthChanged()));
    emit depthChanged();
}

int Navigator::depth() const
{
    return m_stack ? m_stack->property("depth").toInt() : 0;
}

QQuickItem *Navigator::topPage() const
{
    return m_stack ? m_stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

void Navigator::track(QQuickItem *page, std::shared_ptr<Pending> pending)
{
    m_pending.insert(page, pending);
    // The stack deletes a page it made once the page has left (after its transition).
    connect(page, &QObject::destroyed, this, [this, page] {
        if (const auto waiting = m_pending.take(page))
            waiting->closed.complete();
    });
}

QCoro::Task<std::optional<QVariant>> Navigator::push(QUrl page, QVariantMap properties)
{
    Navigator *self = instance();
    if (!self->m_stack)
        co_return std::nullopt;
    QVariant made;
    QMetaObject::invokeMethod(self->m_stack, "pushPage", Q_RETURN_ARG(QVariant, made),
                              Q_ARG(QVariant, page), Q_ARG(QVariant, properties));
    auto *item = made.value<QQuickItem *>();
    if (!item) {
        qWarning("Navigator: could not open %s", qPrintable(page.toString()));
        co_return std::nullopt;
    }
    // The shared_ptr keeps the record alive for this coroutine even after the map entry has been
    // taken.
    auto pending = std::make_shared<Pending>();
    self->track(item, pending);
    co_await pending->closed.wait(std::chrono::milliseconds(-1));
    co_return pending->result;
}

void Navigator::open(const QUrl &page, const QVariantMap &properties)
{
    push(page, properties);
}

void Navigator::close(const QVariant &result)
{
    QQuickItem *page = topPage();
    // The first route is never popped, so closing it does nothing and the result is dropped.
    if (!page || depth() <= 1)
        return;
    // Only the result is stored here. Completion waits until the page is destroyed after its pop
    // transition.
    if (const auto pending = m_pending.value(page))
        pending->result = result;
    QMetaObject::invokeMethod(m_stack, "popPage");
}

void Navigator::back()
{
    if (m_stack && depth() > 1)
        QMetaObject::invokeMethod(m_stack, "popPage");
}

void Navigator::popToFirst()
{
    if (m_stack && depth() > 1)
        QMetaObject::invokeMethod(m_stack, "popToFirst");
}

bool Navigator::isTop(const QQuickItem *page) const
{
    return page && depth() > 0 && topPage() == page;
}

bool Navigator::replace(QQuickItem *page, const QUrl &with, const QVariantMap &properties)
{
    // Same rule as close(): the first route cannot be replaced.
    if (!isTop(page) || depth() <= 1)
        return false;
    // The page leaves with its transition; whoever waits for it hears at once.
    if (const auto pending = m_pending.take(page))
        pending->closed.complete();
    QVariant made;
    QMetaObject::invokeMethod(m_stack, "replacePage", Q_RETURN_ARG(QVariant, made),
                              Q_ARG(QVariant, with), Q_ARG(QVariant, properties));
    // Returns true even when the new page could not be made, because the old page has already been
    // released.
    if (!made.value<QQuickItem *>())
        qWarning("Navigator: could not open %s", qPrintable(with.toString()));
    return true;
}
