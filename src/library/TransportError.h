#pragma once

#include "core/Error.h"

#include <QNetworkReply>
#include <optional>

// A request that got no complete HTTP answer: no network, host not found, time-out, TLS failure, a
// connection cut mid-answer (also when the body is shorter than its Content-Length), a redirect to another
// origin, a body that did not decompress, a body larger than its request can need. The message is Qt's own text, or
// says how much of the body came or what was wrong with it.
class TransportError : public Error {
public:
    TransportError(QNetworkReply::NetworkError code, QString qtText) : Error(std::move(qtText)), m_code(code) {}

    QNetworkReply::NetworkError code() const { return m_code; }

    // The HTTP status of a finished reply (none for an answer that is not HTTP); throws when no complete
    // answer came. Qt ends a transfer that timed out as if it had been cancelled: callers that cancel
    // check their token first.
    static std::optional<int> throwUnlessAnswered(const QNetworkReply& reply);
    // An answer whose body is larger than `limit` bytes, more than its request can need.
    static TransportError answerTooLarge(qint64 limit);
    // An answer that is not HTTP, or whose head does not end.
    static TransportError notHttp();

private:
    QNetworkReply::NetworkError m_code;
};

// A request that was never sent because its address could not be made: an identifier that would name
// another resource ("", ".", ".."), or a server address that does not parse.
class RequestAddressError : public Error {
public:
    using Error::Error;
};
