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
#include <chrono>
#include <functional>
#include <optional>

// A request whose body is a file, sent by libcurl on a worker thread over a connection of its own (HTTP/1.1). The
// network manager hands an upload body to its connection thread 16 KB at a time, each piece a round trip through the
// main thread: on loopback that holds an upload to a fraction of what the connection takes, and less still when the
// machine is busy. The file is read in bounded pieces as the connection takes them, so memory stays flat whatever
// its size, over TLS too.
//
// It takes the way the client's reads take, as the endpoint describes it: its header fields, its proxy (forwarding for
// http, CONNECT for https, with the proxy's credentials) and its trust (its certificate authorities, the system's store
// when it names none; the host name always checked), and nothing of the environment. libcurl asks for "100 Continue"
// before a body that is not empty, so that a server that refuses the request before reading it is heard with its
// status and body instead of a connection it closed under the body, and sends it again without asking when the server
// answers 417.
//
// Time is judged by what the transfer is doing. While the body goes, only a stall ends it (the idle limit), however
// slow the link. Once all of it has left, the answer is waited for by its own limit: a proxy that took the body at
// once may still be sending it on to the server, which answers only then. Once the answer comes, a stall ends it, and
// so does a trickle past its deadline (see RequestLimits). The answer's head and body are bounded too.
namespace FileUpload {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method;
    Endpoint endpoint; // an http or https address and the way to it
    Headers headers;   // besides the endpoint's, Host and Content-Length, which are added
    QString file;
    // The idle limit, the answer's deadline and the largest body the answer may have.
    RequestLimits limits;
    // How long the server may take to answer once the whole body has left; the idle limit when none.
    std::optional<std::chrono::milliseconds> answerWait;
};

struct Answer {
    int status = 0;
    Headers headers; // those of the final answer, names as the server wrote them
    QByteArray body;
};

// Sends the request with the file as its body and waits for the whole answer, whatever its status. `onSent` hears,
// on the calling thread, how much of the body has left: bytes the other end has acknowledged, not bytes still queued
// in the system's buffers; so it never reaches the total for a body the server refused or a connection that broke,
// and it reaches it when the answer is waited for. The idle limit counts the same bytes (and those of the answer).
// An answer of a refused status whose body is too large comes without it. Fails with Error when the file cannot be
// read or libcurl cannot be loaded, TransportError when no complete answer came (among them a request past one of
// its limits, an answer that is not HTTP or whose body is too large), and CancelledError once `token` is cancelled,
// which ends the transfer at once.
QCoro::Task<Answer> send(Request request, std::function<void(qint64 sent, qint64 total)> onSent, CancelToken token);

} // namespace FileUpload
