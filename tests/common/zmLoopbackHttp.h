/*
 * Listening starts in the constructor, and everything after that runs from socket signals, so the
 * test's thread must keep its event loop turning while the code under test talks to Host(). Each
 * connection gathers bytes in a buffer of its own until a whole request is there, which is then
 * logged in Requests and passed to Answer for the reply.
 */
#pragma once
// A small HTTP server on 127.0.0.1 standing in for an outside service:
// records each request and answers it with Answer (by default the next
// prepared status and body, else 200 "[]"). One request per connection.
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

class TZMLoopbackHttp : public QObject
{
public:
    struct TRequest
    {
        QByteArray Method, Path, Headers, Body;
    };
    using TAnswer = QPair<int, QByteArray>;
    QList<TRequest> Requests;
    QList<TAnswer> Answers;
    // Replaceable by a test that picks its reply by request. The default uses up Answers from the
    // front, so the order of requests decides which gets which.
    std::function<TAnswer(const TRequest &)> Answer = [this](const TRequest &) {
        return Answers.isEmpty() ? TAnswer(200, QByteArray("[]")) : Answers.takeFirst();
    };

    TZMLoopbackHttp()
    {
        // No port is given, so the system picks a free one and servers in parallel test processes
        // don't collide; Host() reads it back.
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                // Shared with the readyRead handler, because a request may arrive in several
                // pieces.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    qsizetype length = 0;
                    for (const QByteArray &line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    // The 4 is the blank line's "\r\n\r\n": with end at 60 and a length of 10,
                    // nothing is answered before 74 bytes are in.
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
                    // Recorded before Answer runs, so a custom Answer already finds this request
                    // in Requests.
                    Requests.append({first.value(0), first.value(1), head, buffer->mid(end + 4, length)});
                    const auto [status, body] = Answer(Requests.last());
                    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the pending reply bytes are written.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl Host() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort())); }

private:
    QTcpServer FServer;
};
