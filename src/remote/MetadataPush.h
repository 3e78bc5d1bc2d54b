#pragma once
// What goes out on every item start to the station's other systems: a line made from a template
// (PushSettings: %artist, %title, …) to an RDS encoder or a web site over TCP (one connection
// kept open, made again when needed) or UDP, and the now-playing JSON posted to a URL. The air
// never waits for a receiver: everything is sent without blocking; a receiver that is down (or
// does not take what it is sent) gets the latest item again, with a growing wait, and the outage
// is said once on the kelvaro.remote warnings (and once more when the receiver is back). Values
// are put into the line with their line breaks and control characters made blanks, so a title
// cannot add a command of its own to an encoder's protocol. The web server's thread.

#include "RemoteSettings.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kelvaro {

class MetadataPush : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 2000;
    static constexpr int kLongestRetryMs = 60000;
    static constexpr int kPostTimeoutMs = 5000;
    static constexpr qint64 kMaxUnsentBytes = 64 * 1024;

    explicit MetadataPush(const PushSettings& settings, QObject* parent = nullptr);
    ~MetadataPush() override;

    bool on() const { return m_settings.lineOn() || m_settings.postOn(); }

    // An item went on air. fields: artist, title, album, kind, length, duration, started, next.
    void itemStarted(const QHash<QString, QString>& fields, const QByteArray& nowPlayingJson);

    // The line of a template: %name replaced by the field (unknown names left as they are), "%%"
    // by "%", each value on one line; ended by CR LF.
    static QByteArray render(const QString& lineTemplate, const QHash<QString, QString>& fields);

    quint64 failures() const { return m_failures; }
    bool lineDown() const { return m_lineDown; }
    bool postDown() const { return m_postDown; }

private:
    void sendLine();
    void lineFailed(const QString& why);
    void lineSent();
    void post();
    void postFinished(QNetworkReply* reply);

    PushSettings m_settings;
    // The line.
    QAbstractSocket* m_socket = nullptr;
    QByteArray m_line; // the latest, until it is out
    bool m_lineDown = false;
    bool m_udpRefused = false;
    int m_lineRetryMs = kFirstRetryMs;
    QTimer m_lineRetry;
    // The post.
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_json; // the latest not yet posted
    bool m_postPending = false;
    bool m_postDown = false;
    int m_postRetryMs = kFirstRetryMs;
    QTimer m_postRetry;
    quint64 m_failures = 0;
};

} // namespace kelvaro
