/*
 * Serves canned HTTP replies from a QTcpServer on the loopback address. Each accepted socket has
 * its own buffer; once a request head is complete, its target is recorded and answer picks the
 * reply by that target's path. Sockets are parented to the stub, so they are deleted with it.
 */
#include "HttpStub.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace kelvaro::test {

HttpStub::HttpStub() : m_server(new QTcpServer(this))
{
    // Port 0 lets the system pick a free port, which base reads back.
    m_server->listen(QHostAddress::LocalHost);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // Waits for the blank line that ends the headers; any body is ignored.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                // A request line such as "GET /a?b=1 HTTP/1.1" splits on spaces, and the second
                // part is the target.
                const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                if (first.size() >= 2)
                    m_requests.append(QUrl(QString::fromLatin1(first[1])));
                answer(socket);
            });
        }
    });
}

HttpStub::~HttpStub() = default;

QString HttpStub::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void HttpStub::answer(QTcpSocket* socket)
{
    // The path of the last recorded request chooses the reply, and its query is ignored; with no
    // request recorded, the path is empty.
    const QString path = m_requests.isEmpty() ? QString() : m_requests.last().path();
    Reply r = m_replies.value(path, Reply{Reply::Kind::Normal, 404, QByteArray("not here")});
    if (r.kind == Reply::Kind::Stall)
        return;
    if (r.kind == Reply::Kind::Drop) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: text/html\r\n";
    // NoLength sends neither Content-Length header.
    if (r.kind == Reply::Kind::Normal)
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    if (r.kind == Reply::Kind::CutOff)
        head += "Content-Length: " + QByteArray::number(r.body.size() * 2 + 10) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(r.body);
    socket->disconnectFromHost();
}

} // namespace kelvaro::test
