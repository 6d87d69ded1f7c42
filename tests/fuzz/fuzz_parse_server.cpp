// The server a profile names: any text gives "-" or one "host:port" or host word.
#include "core/connector.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString profile =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString server = Connector::parseServer(profile);
    Fuzz::check(!server.isEmpty(), "an empty server");
    for (const QChar c : server)
        Fuzz::check(!(c == u' ' || (c >= u'\t' && c <= u'\r')), "white space in the server");
    Fuzz::check(!Connector::serverHost(profile).isEmpty(), "an empty host");
    return 0;
}
