// The rule that turns every reply body into text, then JSON. Input: a first byte whose low
// bit says whether a Content-Type header came, that header up to the first "\n", the body.
#include "core/errors.h"
#include "core/json_rules.h"
#include "core/reply_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    QByteArrayView rest(data + 1, qsizetype(size - 1));
    std::optional<QByteArray> contentType;
    if (data[0] & 1) {
        const qsizetype end = rest.indexOf('\n');
        contentType = (end < 0 ? rest : rest.first(end)).toByteArray();
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    }
    const QByteArray body = rest.toByteArray();

    std::optional<QString> text;
    try {
        text = ReplyDecoder::text(contentType, body);
    } catch (const DecodeError &) {
    }
    try {
        const Json value = ReplyDecoder::json(contentType, body);
        Fuzz::check(text.has_value(), "JSON from a body that has no text");
        // What we write of a value reads back as the same value.
        const QByteArray written = JsonRules::dump(value);
        Fuzz::check(JsonRules::parse(QString::fromUtf8(written)) == value,
                    "a decoded value does not survive being written and read again");
        JsonRules::textOf(value);
    } catch (const DecodeError &) {
    }
    return 0;
}
