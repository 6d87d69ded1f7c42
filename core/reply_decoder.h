#pragma once

#include "json_rules.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The one rule by which every HTTP reply body becomes text, then JSON.
namespace ReplyDecoder {

// The body as text in the character set its Content-Type selects (none: no header).
// Throws DecodeError for an unparseable Content-Type or bytes invalid in a strict set.
QString text(const std::optional<QByteArray> &contentType, const QByteArray &body);

// text(), then parsed as JSON; throws DecodeError when it is not JSON.
Json json(const std::optional<QByteArray> &contentType, const QByteArray &body);

} // namespace ReplyDecoder
