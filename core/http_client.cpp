#include "http_client.h"

#include "errors.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

QCoro::Task<HttpReply> HttpClient::get(QUrl url, HttpHeaders headers, Limit limit)
{
    co_return co_await send(nullptr, "GET", std::move(url), std::move(headers), {}, limit);
}

QCoro::Task<HttpReply> HttpClient::get(QNetworkAccessManager *via, QUrl url, Limit limit)
{
    co_return co_await send(via, "GET", std::move(url), {}, {}, limit);
}

QCoro::Task<HttpReply> HttpClient::post(QUrl url, HttpHeaders headers, QByteArray body, Limit limit)
{
    co_return co_await send(nullptr, "POST", std::move(url), std::move(headers), std::move(body),
                            limit);
}

QCoro::Task<HttpReply> HttpClient::send(QNetworkAccessManager *via, QByteArray method, QUrl url,
                                        HttpHeaders headers, QByteArray body, Limit limit)
{
    std::unique_ptr<QNetworkAccessManager> own;
    if (!via)
        own = std::make_unique<QNetworkAccessManager>();
    QNetworkAccessManager &client = via ? *via : *own;
    QNetworkRequest request(url);
    if (via) {
        // A shared manager keeps connections, never cookies.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    }
    bool credentials = !body.isEmpty();
    for (const auto &[name, value] : headers) {
        request.setRawHeader(name, value);
        credentials |= name.compare("Authorization", Qt::CaseInsensitive) == 0;
    }
    // Qt copies every header (the bearer token too) and may re-send the body on a redirect:
    // what carries credentials never follows one to another origin.
    if (credentials)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);

    std::unique_ptr<QNetworkReply> reply(method == "GET" ? client.get(request)
                                                         : client.post(request, body));
    // A precise timer: a coarse one (QCoro's own wait) may give up 5 % before the limit. The
    // abort is queued, so the reply finishes after the timer's slot has returned.
    bool timedOut = false;
    QTimer limiter;
    if (limit) {
        limiter.setSingleShot(true);
        limiter.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limiter, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
            timedOut = true;
            QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
        });
        limiter.start(*limit);
    }
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (timedOut)
        throw NetworkError("request to " + url.toDisplayString().toStdString() + " timed out");

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status is an answer, whatever error code Qt gives it (a server's 407 is a
    // "proxy" error to Qt); only a failed exchange (connection, TLS, a refused redirect, a
    // reply cut short) is a network error.
    const QNetworkReply::NetworkError error = reply->error();
    const bool exchangeFailed = error >= QNetworkReply::ConnectionRefusedError
        && error <= QNetworkReply::UnknownNetworkError;
    if (!status.isValid() || exchangeFailed)
        throw NetworkError(reply->errorString().toStdString());

    HttpReply result;
    result.status = status.toInt();
    if (reply->hasRawHeader("Content-Type"))
        result.contentType = reply->rawHeader("Content-Type");
    result.body = reply->readAll();
    co_return result;
}
