#include "web_session.h"

#include <QCoreApplication>
#include <QQmlEngine>

WebSession *WebSession::instance()
{
    static WebSession *session = new WebSession;
    return session;
}

WebSession *WebSession::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

QQuickWebEngineProfile *WebSession::profile()
{
    if (!m_profile) {
        m_profile = new QQuickWebEngineProfile(QCoreApplication::instance());
        // Named and on disk, before any view uses it. Its folders stay where the engine
        // puts them: moving them right after creation stalls the first load.
        m_profile->setStorageName(QString::fromLatin1(storageName));
        m_profile->setOffTheRecord(false);
        // The site's sign-in cookie may be a session cookie; it must outlive a restart too.
        m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::ForcePersistentCookies);
        QQmlEngine::setObjectOwnership(m_profile, QQmlEngine::CppOwnership);
    }
    return m_profile;
}
