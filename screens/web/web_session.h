#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The one web profile of the app: every web view uses it, so the site's cookies are shared
// by all tabs and pages and outlive them and the app's restarts (they live in the profile's
// folder under the user's data location).
class WebSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT FINAL)

public:
    static constexpr auto storageName = "mirask";

    static WebSession *instance();
    // The QML singleton is the one instance; QML never owns it.
    static WebSession *create(QQmlEngine *, QJSEngine *);

    // Made at the first use; the web engine must have been set up before the application
    // object. It goes with the application object.
    QQuickWebEngineProfile *profile();

private:
    WebSession() = default;

    QPointer<QQuickWebEngineProfile> m_profile;
};
