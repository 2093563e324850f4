#pragma once

#include "core/CancelToken.h"
#include "core/Endpoint.h"
#include "library/RequestTimeout.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

// A request whose body is a file, sent by libcurl on a worker thread over a connection of its own (HTTP/1.1). The
// network manager hands an upload body to its connection thread 16 KB at a time, each piece a round trip through the
// main thread: on loopback that holds an upload to a fraction of what the connection takes, and less still when the
// machine is busy. The file is read in bounded pieces as the connection takes them, so memory stays flat whatever
// its size, over TLS too.
//
// It takes the way the client's reads take, as the endpoint describes it: its header fields, its proxy (forwarding for
// http, CONNECT for https, with the proxy's credentials) and its trust (its certificate authorities, the system's store
// when it names none; the host name always checked), and nothing of the environment. A body that is not empty goes
// after "Expect: 100-continue", so that a server that refuses the request before reading it is heard with its status
// and body instead of a connection it closed under the body.
namespace FileUpload {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method;
    Endpoint endpoint; // an http or https address and the way to it
    Headers headers;   // besides the endpoint's, Host and Content-Length, which are added
    QString file;
    RequestLimits limits;
};

struct Answer {
    int status = 0;
    Headers headers; // those of the final answer, names as the server wrote them
    QByteArray body;
};

// Sends the request with the file as its body and waits for the whole answer, whatever its status. `onSent` hears,
// on the calling thread, how much of the body has left: bytes the other end has acknowledged, not bytes still queued
// in the system's buffers; so it never reaches the total for a body the server refused or a connection that broke.
// The idle limit counts the same bytes (and those of the answer). Fails with Error when the file cannot be read,
// TransportError when no complete answer came (among them a request past its idle limit or its overall deadline, as
// RequestTimeout has them), and CancelledError once `token` is cancelled, which ends the transfer at once.
QCoro::Task<Answer> send(Request request, std::function<void(qint64 sent, qint64 total)> onSent, CancelToken token);

} // namespace FileUpload
