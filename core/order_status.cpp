/*
 * Turns one shop order's JSON object into an OrderStatus, reading the id leniently: fractional
 * numbers are truncated toward zero and clamped into the qint64 range.
 */
#include "order_status.h"

#include <cmath>
#include <limits>

using namespace JsonRules;

static qint64 truncatedId(const Json &object)
{
    const Json *id = member(object, "id");
    if (!id)
        return 0;
    if (isInteger(*id))
        return id->get<qint64>();
    if (!id->is_number())
        typeError("member \"id\"", *id, "a number");
    // For example, 42.9 gives 42 and -3.7 gives -3.
    const double d = std::trunc(id->get<double>());
    // Out of range doubles have no meaningful id; clamp instead of undefined behaviour.
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

OrderStatus OrderStatus::fromJson(const Json &object)
{
    OrderStatus o;
    o.id = truncatedId(object);
    // Without "number", the text of "id" stands in for it.
    o.number = text(object, "number", text(object, "id", QString()));
    o.paid = flag(object, "paid");
    o.total = text(object, "total", QString());
    return o;
}
