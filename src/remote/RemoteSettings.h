#pragma once
// What the station's network face does, from data/kelvaro.conf: the web server (http/on,
// http/address, http/port, http/certificate, http/key) and the metadata pushed on every item start
// (push/line, push/template, push/post). Read when present, never written out; off unless the
// station turns it on. A value that cannot be used keeps the default and is said in problems.

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvaro {

class StationFolder;

struct HttpSettings
{
    static constexpr int kDefaultPort = 8080;

    bool on = false;
    QString address = QStringLiteral("127.0.0.1");
    int port = kDefaultPort;
    // TLS: a PEM certificate (chain) and its private key, relative to data/ or absolute. Both or none.
    QString certificateFile;
    QString keyFile;

    bool tls() const { return !certificateFile.isEmpty() && !keyFile.isEmpty(); }
    // "[ADDRESS:]PORT" (an IPv6 address in brackets): the address and port to listen on, the rest
    // as they were; nothing (error set) when the text is no such thing.
    std::optional<HttpSettings> listeningOn(const QString& text, QString* error = nullptr) const;
};

// On every item start: a line from a template to host:port over TCP or UDP (RDS encoders, a web
// site's feed), and the now-playing JSON posted to a URL. Each is off while empty.
struct PushSettings
{
    enum class Protocol
    {
        Tcp,
        Udp
    };
    QString lineHost;
    int linePort = 0;
    Protocol lineProtocol = Protocol::Tcp;
    // %artist, %title, %album, %kind, %length (whole seconds), %duration (m:ss), %started
    // (hh:mm:ss), %next (the next row's "artist - title"), %% a percent sign.
    QString lineTemplate = QStringLiteral("%artist - %title");
    QString postUrl;

    bool lineOn() const { return !lineHost.isEmpty() && linePort > 0; }
    bool postOn() const { return !postUrl.isEmpty(); }
    // "tcp://HOST:PORT" or "udp://HOST:PORT" into lineHost, linePort, lineProtocol; false (error
    // set) when it is no such thing.
    bool setLineTarget(const QString& text, QString* error = nullptr);
    // An http:// or https:// URL; false (error set) otherwise.
    bool setPostUrl(const QString& text, QString* error = nullptr);
};

struct RemoteSettings
{
    HttpSettings http;
    PushSettings push;
    // Keys whose values were refused, with why; the defaults apply for them.
    QStringList problems;

    static RemoteSettings load(const StationFolder& station);
};

} // namespace kelvaro
