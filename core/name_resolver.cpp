/*
 * Resolves a host name to the text of its first address, giving up after a time limit, and tells
 * whether a text is already an IPv4 or IPv6 address literal.
 */
#include "name_resolver.h"

#include "completion.h"

#include <QHostAddress>
#include <QHostInfo>

QCoro::Task<std::optional<QString>> NameResolver::firstAddress(QString host,
                                                               std::chrono::milliseconds limit)
{
    Completion done;
    QHostInfo answer;
    const int id = QHostInfo::lookupHost(host, &done, [&](const QHostInfo &info) {
        answer = info;
        done.complete();
    });
    // On time-out the pending look-up is aborted before the locals its callback refers to go away.
    if (!co_await done.wait(limit)) {
        QHostInfo::abortHostLookup(id);
        co_return std::nullopt;
    }
    if (answer.error() != QHostInfo::NoError || answer.addresses().isEmpty())
        co_return std::nullopt;
    co_return answer.addresses().first().toString();
}

bool NameResolver::isAddress(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text);
}
