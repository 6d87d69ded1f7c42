#pragma once

#include "json_rules.h"

#include <QString>

// The state of one shop order.
struct OrderStatus
{
    qint64 id = 0;
    QString number;
    bool paid = false;
    QString total; // the amount as the service writes it

    // Throws TypeError when "id" is present but not a number.
    static OrderStatus fromJson(const Json &object);
};
