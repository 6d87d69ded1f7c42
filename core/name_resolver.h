#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

// Name resolution with a time limit.
class NameResolver
{
public:
    // The text of the first address a DNS look-up gives, or none (error, empty answer or
    // time limit).
    static QCoro::Task<std::optional<QString>> firstAddress(QString host,
                                                            std::chrono::milliseconds limit);
    // An IPv4 or IPv6 address literal.
    static bool isAddress(const QString &text);
};
