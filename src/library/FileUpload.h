#pragma once

#include "core/CancelToken.h"
#include "library/RequestTimeout.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

// A request whose body is a file, sent by a worker thread on a connection of its own in pieces of a megabyte. The
// network manager hands an upload body to its connection thread 16 KB at a time, each piece a round trip through the
// main thread: on loopback that holds an upload to a fraction of what the connection takes, and less still when the
// machine is busy and every hop waits for a processor. HTTP/1.1, the connection closed after the answer.
namespace FileUpload {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method;
    QUrl url;        // http or https
    Headers headers; // besides Host, Content-Length and Connection, which are added
    QString file;
    RequestLimits limits;
};

struct Answer {
    int status = 0;
    Headers headers; // names as the server wrote them
    QByteArray body;
};

// Sends the request with the file as its body and waits for the whole answer, whatever its status. `onSent` hears
// the body's progress on the calling thread. Fails with Error when the file cannot be read (before anything is sent),
// TransportError when no complete answer came (among them a request past its idle limit or its overall deadline, as
// RequestTimeout has them), and CancelledError once `token` is cancelled.
QCoro::Task<Answer> send(Request request, std::function<void(qint64 sent, qint64 total)> onSent, CancelToken token);

} // namespace FileUpload
