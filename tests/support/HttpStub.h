#pragma once
// A small HTTP server on 127.0.0.1 for tests of the web clients: it serves canned replies by
// path, records the requests it got, and can stall, drop the connection, leave out
// Content-Length or send a huge body. Runs on the test's thread (its event loop).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace kelvaro::test {

class HttpStub : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        enum class Kind
        {
            Normal,   // status, body, Content-Length
            NoLength, // status, body, no Content-Length: the end of the body closes it
            Stall,    // never answers
            Drop,     // closes the connection without answering
            CutOff,   // announces more than it sends, then closes
        };
        Kind kind = Kind::Normal;
        int status = 200;
        QByteArray body;
    };

    HttpStub();
    ~HttpStub() override;

    // http://127.0.0.1:<port>
    QString base() const;
    // The reply for a path ("/weather/oap/QXTR00042"); paths nobody set get 404.
    void serve(const QString& path, const Reply& reply) { m_replies.insert(path, reply); }
    // The requests so far (path and query), in order.
    const QList<QUrl>& requests() const { return m_requests; }

private:
    void answer(QTcpSocket* socket);

    QTcpServer* m_server;
    QHash<QString, Reply> m_replies;
    QList<QUrl> m_requests;
};

} // namespace kelvaro::test
