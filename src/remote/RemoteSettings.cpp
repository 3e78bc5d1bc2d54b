/*
 * Parses the station's network settings. Small helpers check a port, check an address or host
 * name, and read an INI value as it was written. HttpSettings::listeningOn and the PushSettings
 * setters turn text into fields, changing them only when the whole text is accepted.
 * RemoteSettings::load reads the station's config file with QSettings, applies each accepted value
 * over the defaults, and adds a "key: why" line to problems for each refused one.
 */
#include "RemoteSettings.h"

#include "storage/StationConfig.h"
#include "storage/StationFolder.h"

#include <QDir>
#include <QHostAddress>
#include <QSettings>
#include <QUrl>

namespace kelvaro {

namespace {

// The text is trimmed and read as a decimal integer in 1 to 65535: " 8080 " gives 8080, while "0",
// "70000" or "80a" give nothing.
std::optional<int> portOf(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

// A host name or address as a URL may carry it: letters, digits, dots, hyphens, or an address.
bool plausibleHost(const QString& host)
{
    // An empty host, or one longer than 253 characters, is refused.
    if (host.isEmpty() || host.size() > 253)
        return false;
    // Any text QHostAddress accepts as an address passes as it is, IPv6 included.
    if (!QHostAddress(host).isNull())
        return true;
    // Otherwise only ASCII letters, digits, dots and hyphens are allowed: "rds-1.local" passes,
    // "rds_1" and non-ASCII letters fail.
    for (const QChar c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            return false;
    return true;
}

// A value as written: QSettings reads an unquoted value with commas as a list.
QString textOf(const QSettings& file, const QString& key)
{
    // For example, an unquoted push/template = %artist, %title comes back as two items and is
    // joined back with ", ".
    const QVariant v = file.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

} // namespace

std::optional<HttpSettings> HttpSettings::listeningOn(const QString& textIn, QString* error) const
{
    const QString text = textIn.trimmed();
    const auto fail = [&](const QString& why) -> std::optional<HttpSettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The copy keeps every field the text does not set, such as TLS files and on.
    HttpSettings s = *this;
    QString address;
    QString portText = text;
    // A bracketed IPv6 address needs "]:": "[::1]:9000" gives address "::1" and port text "9000",
    // while "[::1]" alone is refused.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0)
            return fail(QStringLiteral("\"%1\" is no [ADDRESS]:PORT").arg(text));
        address = text.mid(1, close - 1);
        portText = text.mid(close + 2);
    } else if (text.count(QLatin1Char(':')) == 1) {
        address = text.section(QLatin1Char(':'), 0, 0);
        portText = text.section(QLatin1Char(':'), 1);
    }
    const std::optional<int> port = portOf(portText);
    if (!port)
        return fail(QStringLiteral("\"%1\" is no port (1 to 65535)").arg(portText));
    // An empty address, as in ":8080", keeps the address already set.
    if (!address.isEmpty()) {
        if (QHostAddress(address).isNull())
            return fail(QStringLiteral("\"%1\" is no IP address").arg(address));
        s.address = address;
    }
    s.port = *port;
    return s;
}

bool PushSettings::setLineTarget(const QString& text, QString* error)
{
    // url.port() is -1 when no port is given, so a missing port fails the "< 1" test. A non-empty
    // path, even "/", a query or user info is refused too.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("tcp") && scheme != QLatin1String("udp")) ||
        !plausibleHost(url.host()) || url.port() < 1 || !url.path().isEmpty() || url.hasQuery() ||
        !url.userInfo().isEmpty()) {
        if (error)
            *error = QStringLiteral("\"%1\" is no tcp://HOST:PORT or udp://HOST:PORT").arg(text);
        return false;
    }
    lineHost = url.host();
    linePort = url.port();
    lineProtocol = scheme == QLatin1String("udp") ? Protocol::Udp : Protocol::Tcp;
    return true;
}

bool PushSettings::setPostUrl(const QString& text, QString* error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Unlike the line target, a path and a query are allowed; the URL is stored in QUrl's own
    // string form, not as typed.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !plausibleHost(url.host())) {
        if (error)
            *error = QStringLiteral("\"%1\" is no http:// or https:// URL").arg(text);
        return false;
    }
    postUrl = url.toString();
    return true;
}

RemoteSettings RemoteSettings::load(const StationFolder& station)
{
    RemoteSettings r;
    // Without a readable config file everything stays at its default and no problem is reported.
    if (!StationConfig::readable(station))
        return r;
    QSettings file(StationConfig::filePath(station), QSettings::IniFormat);
    const auto refuse = [&r](const QString& key, const QString& why) {
        r.problems << key + QStringLiteral(": ") + why;
    };

    // Only "true", "1" or "yes", in any case, turn the server on; anything else, or no key, leaves
    // it off without a problem.
    const QString on = file.value(QStringLiteral("http/on")).toString().trimmed().toLower();
    r.http.on = on == QLatin1String("true") || on == QLatin1String("1") || on == QLatin1String("yes");
    if (file.contains(QStringLiteral("http/address"))) {
        const QString address = file.value(QStringLiteral("http/address")).toString().trimmed();
        if (QHostAddress(address).isNull())
            refuse(QStringLiteral("http/address"), QStringLiteral("\"%1\" is no IP address").arg(address));
        else
            r.http.address = address;
    }
    if (file.contains(QStringLiteral("http/port"))) {
        const QString text = file.value(QStringLiteral("http/port")).toString();
        if (const std::optional<int> port = portOf(text))
            r.http.port = *port;
        else
            refuse(QStringLiteral("http/port"), QStringLiteral("\"%1\" is no port (1 to 65535)").arg(text));
    }
    // A relative name is resolved with station.dataFile; an empty one stays empty, which means no
    // TLS.
    const auto dataPath = [&station](const QString& name) {
        if (name.isEmpty())
            return name;
        return QDir::isAbsolutePath(name) ? name : station.dataFile(name);
    };
    const QString certificate = dataPath(file.value(QStringLiteral("http/certificate")).toString().trimmed());
    const QString key = dataPath(file.value(QStringLiteral("http/key")).toString().trimmed());
    // Exactly one of the two set refuses both, so tls() stays false; both set turn TLS on.
    if (certificate.isEmpty() != key.isEmpty())
        refuse(QStringLiteral("http/certificate"),
               QStringLiteral("TLS needs both a certificate and its key"));
    else {
        r.http.certificateFile = certificate;
        r.http.keyFile = key;
    }

    // why is reused for both setters; each writes it before returning false.
    QString why;
    const QString line = file.value(QStringLiteral("push/line")).toString().trimmed();
    // A refused target changes no field, so lineHost stays empty and lineOn() stays false.
    if (!line.isEmpty() && !r.push.setLineTarget(line, &why))
        refuse(QStringLiteral("push/line"), why);
    // The template is replaced only when the key exists; an existing but empty key makes the
    // template empty.
    if (file.contains(QStringLiteral("push/template")))
        r.push.lineTemplate = textOf(file, QStringLiteral("push/template"));
    const QString post = file.value(QStringLiteral("push/post")).toString().trimmed();
    if (!post.isEmpty() && !r.push.setPostUrl(post, &why))
        refuse(QStringLiteral("push/post"), why);
    return r;
}

} // namespace kelvaro
