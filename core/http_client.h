#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <optional>

// What the server answered: any status counts as an answer.
struct HttpReply
{
    int status = 0;
    std::optional<QByteArray> contentType; // none when the header is missing
    QByteArray body;
};

class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request, one fresh client: nothing (connections, cookies) is shared between requests,
// unless the caller hands its own manager (then connections are shared, cookies still not).
// Transport failures and time-outs throw NetworkError. A request with a token or a body
// follows redirects only within its origin.
class HttpClient
{
public:
    using Limit = std::optional<std::chrono::milliseconds>;

    static QCoro::Task<HttpReply> get(QUrl url, HttpHeaders headers = {}, Limit limit = {});
    static QCoro::Task<HttpReply> post(QUrl url, HttpHeaders headers, QByteArray body,
                                       Limit limit = {});
    // A GET through `via`, for callers that send many small requests: each manager of its
    // own costs a thread and a connection pool.
    static QCoro::Task<HttpReply> get(QNetworkAccessManager *via, QUrl url, Limit limit = {});

private:
    static QCoro::Task<HttpReply> send(QNetworkAccessManager *via, QByteArray method, QUrl url,
                                       HttpHeaders headers, QByteArray body, Limit limit);
};
