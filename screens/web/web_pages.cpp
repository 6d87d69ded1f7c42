/*
 * Pushes the web page screen with its title and path, waits for the navigator to return, then asks
 * for a profile reload; the QML entry starts this unawaited.
 */
#include "web_pages.h"

#include "core/api.h"
#include "screens/app/navigator.h"

#include <QUrl>

QCoro::Task<> openWebPage(QString title, QString path)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("title"), title);
    properties.insert(QStringLiteral("path"), path);
    co_await Navigator::push(
        QUrl(QStringLiteral("qrc:/qt/qml/Mirask/screens/web/WebPageScreen.qml")), properties);
    Api::refreshProfiles();
}

void WebPages::open(const QString &title, const QString &path)
{
    openWebPage(title, path);
}
