#pragma once
// One source connection to an Icecast server's mount, through libshout, in non-blocking mode so
// that a server that stops answering never holds the caller for long: opening gives up after its
// time, sending only queues, and a queue the server has not taken for too long counts as a drop,
// as does a server that has read none of the stream for a while (StallProbe, on libshout's socket).
// The stream's title is set through the server's admin interface with a time limit of its own.
// One thread at a time. The password is used for the login only and never appears in an error.

#include "StallProbe.h"

#include <QString>

#include <chrono>
#include <functional>

typedef struct shout shout_t;

namespace kelvaro::audio {

struct IcecastTarget
{
    QString host;
    int port = 8000;
    QString mount;
    QString user;
    QString password;
    int bitrate = 128;

    // "host:port/mount", for messages.
    QString where() const { return host + QLatin1Char(':') + QString::number(port) + mount; }
};

class IcecastSource
{
public:
    // stallLimit: how long the server may read none of the stream sent to it.
    explicit IcecastSource(IcecastTarget target,
                           std::chrono::milliseconds stallLimit = std::chrono::seconds(12));
    ~IcecastSource();
    IcecastSource(const IcecastSource&) = delete;
    IcecastSource& operator=(const IcecastSource&) = delete;

    // Resolves the host and logs in, waiting at most timeout; waiting calls idle every few
    // milliseconds and gives up when it returns false. False, why in error, when no connection
    // came of it.
    bool open(std::chrono::milliseconds timeout, const std::function<bool()>& idle, QString* error);
    bool isOpen() const { return m_shout != nullptr; }
    // Queues bytes for the server without waiting. False (closed, why in error) when the
    // connection dropped, when more than backlogBytes stayed unsent, or when the server read
    // nothing for the stall limit: the server stalled.
    bool send(const unsigned char* data, size_t n, size_t backlogBytes, QString* error);
    void close();

    // Sets the stream's title ("artist - title") at the server, waiting at most timeout.
    bool setTitle(const QString& artist, const QString& title, std::chrono::milliseconds timeout,
                  QString* error) const;

private:
    // Whether the mount answers a listener: it has a source already.
    bool mountServed(std::chrono::milliseconds timeout) const;

    IcecastTarget m_target;
    QString m_address; // the host, resolved
    shout_t* m_shout = nullptr;
    StallProbe m_probe;
};

} // namespace kelvaro::audio
