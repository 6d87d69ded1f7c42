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

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request, one fresh client: nothing (connections, cookies) is shared between requests.
// Transport failures and time-outs throw NetworkError. A request with a token or a body
// follows redirects only within its origin.
class HttpClient
{
public:
    using Limit = std::optional<std::chrono::milliseconds>;

    static QCoro::Task<HttpReply> get(QUrl url, HttpHeaders headers = {}, Limit limit = {});
    static QCoro::Task<HttpReply> post(QUrl url, HttpHeaders headers, QByteArray body,
                                       Limit limit = {});

private:
    static QCoro::Task<HttpReply> send(QByteArray method, QUrl url, HttpHeaders headers,
                                       QByteArray body, Limit limit);
};
