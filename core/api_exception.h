#pragma once

#include <QString>
#include <exception>

// A call the service refused, or one not made because no token is stored.
// Screens show `message`; the object itself has no text form meant for anyone.
class ApiException : public std::exception
{
public:
    explicit ApiException(QString message, bool sessionExpired = false, bool notFound = false)
        : m_message(std::move(message)), m_sessionExpired(sessionExpired), m_notFound(notFound)
    {
    }

    const QString &message() const { return m_message; }
    // No stored token, or the service answered 401/403.
    bool sessionExpired() const { return m_sessionExpired; }
    // The service answered 404 to a call that goes through the shared reply check.
    bool notFound() const { return m_notFound; }

    const char *what() const noexcept override { return "ApiException"; }

private:
    QString m_message;
    bool m_sessionExpired;
    bool m_notFound;
};
