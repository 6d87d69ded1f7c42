#pragma once

#include <QQuickItem>
#include <QString>

// The first item named `name` below `under` in the visual item tree.
inline QQuickItem *findItem(QQuickItem *under, const QString &name)
{
    for (QQuickItem *child : under->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The first visible item named `name` below `under` (an item whose parent is hidden counts
// as hidden).
inline QQuickItem *findVisibleItem(QQuickItem *under, const QString &name)
{
    for (QQuickItem *child : under->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = findVisibleItem(child, name))
            return found;
    }
    return nullptr;
}

// Every visible item named `name` below `under`, in tree order.
inline QList<QQuickItem *> findVisibleItems(QQuickItem *under, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : under->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            found.append(child);
        found += findVisibleItems(child, name);
    }
    return found;
}
