// The address the browser comes back with after a social sign-in: any text parses or is
// refused with a Failure, and a name and value we encode come back unchanged.
#include "core/errors.h"
#include "core/social_sign_in.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        SocialSignIn::callbackParameters(QString::fromUtf8(bytes));
    } catch (const Failure &) {
    }

    // The input cut in two at its first NUL: a parameter's name and value.
    const qsizetype cut = bytes.indexOf('\0');
    const QString name = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString value = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    if (name.isEmpty())
        return 0;
    const QString address = QStringLiteral("mirask://login?")
        + SocialSignIn::encodeUriComponent(name) + QLatin1Char('=')
        + SocialSignIn::encodeUriComponent(value);
    const QHash<QString, QString> parameters = SocialSignIn::callbackParameters(address);
    Fuzz::check(parameters.size() == 1, "one parameter in, one out");
    Fuzz::check(parameters.value(name, QStringLiteral("\x01missing")) == value,
                "an encoded name and value come back unchanged");

    const QString start = SocialSignIn::startAddress(QString::fromUtf8(bytes));
    Fuzz::check(start.endsWith(QStringLiteral("app_return=mirask%3A%2F%2Flogin")),
                "the return address ends every start address");
    return 0;
}
