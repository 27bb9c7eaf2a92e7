#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <map>

// A small HTTP server on 127.0.0.1 for tests that talk to a real peer. It
// answers every request with the response it was last given (or the one
// given for the request's path), sent as is: whole, in timed pieces, or not
// at all.
class HttpTestServer : public QObject {
public:
    struct Response {
        QByteArray bytes;       // status line, headers, blank line, body
        int pieceBytes = 0;     // > 0: send this many bytes at a time...
        int pieceDelayMs = 0;   // ...with this pause between pieces
        bool silent = false;    // take the request and never answer
        bool closeAfter = true; // close the connection once all is sent
    };

    HttpTestServer()
    {
        if (!server_.listen(QHostAddress::LocalHost))
            qFatal("the test server cannot listen");
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    // Every request gets `response`, and the responses given for paths go.
    void respond(Response response)
    {
        response_ = std::move(response);
        byPath_.clear();
    }

    // Requests for `path` ("/a/b") get `response` instead.
    void respond(const QByteArray& path, Response response) { byPath_[path] = std::move(response); }

    // A complete response with a Content-Length.
    static QByteArray http(int status, const QByteArray& body, const QByteArray& headers = {})
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: text/xml\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
    }

    int requests = 0;
    QByteArray lastRequest;

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
                *received += socket->readAll();
                if (!received->contains("\r\n\r\n"))
                    return;
                ++requests;
                lastRequest = *received;
                received->clear();
                const auto forPath = byPath_.find(lastRequest.split(' ').value(1)); // GET /path HTTP/1.1
                const Response& response = forPath != byPath_.end() ? forPath->second : response_;
                if (!response.silent)
                    send(socket, response, 0);
            });
        }
    }

    void send(QPointer<QTcpSocket> socket, const Response& response, qsizetype from)
    {
        if (!socket)
            return;
        const QByteArray& bytes = response.bytes;
        const qsizetype n = response.pieceBytes > 0 ? response.pieceBytes : bytes.size();
        socket->write(bytes.mid(from, n));
        if (from + n < bytes.size()) {
            QTimer::singleShot(response.pieceDelayMs, this,
                               [this, socket, response, from, n] { send(socket, response, from + n); });
        } else if (response.closeAfter) {
            socket->disconnectFromHost();
        }
    }

    QTcpServer server_;
    Response response_;
    std::map<QByteArray, Response> byPath_;
};
