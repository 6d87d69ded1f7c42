/*
 * Builds the address that starts a provider's sign-in with the app's return address appended, and
 * reads back the query of the address the browser returns with. It also supplies the browser-flow
 * options and landing page. encodeUriComponent serves startAddress, and formDecoded serves
 * callbackParameters.
 */
#include "social_sign_in.h"

#include "errors.h"

#include <QStringDecoder>
#include <QUrl>

namespace SocialSignIn {

namespace {

// Only called with c below 0x80; the letters, digits and marks that stay unescaped.
bool keptAsIs(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || QStringView(u"-_.!~*'()").contains(QChar(c));
}

// "+" becomes a space before percent-decoding, so an escaped plus survives: "a+b%2Bc" gives "a
// b+c". Bytes that are not UTF-8 throw.
QString formDecoded(QByteArray part)
{
    part.replace('+', ' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(part);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw Failure("the return address holds a parameter that is not UTF-8");
    return text;
}

} // namespace

QString encodeUriComponent(const QString &text)
{
    QString out;
    const QByteArray bytes = text.toUtf8();
    // Works on UTF-8 bytes, so "é" becomes "%C3%A9" and a space becomes "%20".
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80 && keptAsIs(c))
            out += QChar(c);
        else
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString startAddress(const QString &providerStart)
{
    return providerStart + (providerStart.contains(QLatin1Char('?')) ? u'&' : u'?')
        + QLatin1String(returnParameter) + u'='
        + encodeUriComponent(QString::fromLatin1(returnAddress));
}

QHash<QString, QString> callbackParameters(const QString &address)
{
    QHash<QString, QString> parameters;
    if (address.isEmpty())
        return parameters;
    const QUrl url(address);
    if (!url.isValid())
        throw Failure("the return address does not parse: " + url.errorString().toStdString());
    // The query stays percent-encoded while it is split, so an escaped "&" or "=" inside a value
    // cannot split it. Empty pieces such as in "a=1&&b=2" are skipped, and insert() lets a
    // repeated name's last value win.
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QString name = formDecoded(equals < 0 ? pair : pair.left(equals));
        parameters.insert(name, equals < 0 ? QString() : formDecoded(pair.mid(equals + 1)));
    }
    return parameters;
}

QString landingPage()
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>MIRASK</title></head>"
        "<body style=\"margin:0;height:100vh;display:flex;align-items:center;"
        "justify-content:center;background:#06030A;color:#00F0FF;"
        "font:18px system-ui,sans-serif;text-align:center\">"
        "<p>You are signed in.<br><span style=\"color:#A1A1AA;font-size:15px\">"
        "You can close this tab and go back to the MIRASK app.</span></p></body></html>");
}

BrowserSignInOptions flowOptions()
{
    BrowserSignInOptions options;
    options.preferEphemeral = false;
    options.timeLimit = std::chrono::seconds(300);
    options.embeddedView = false;
    options.silent = false;
    options.landingPage = landingPage();
    return options;
}

} // namespace SocialSignIn
