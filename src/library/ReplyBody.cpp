#include "library/ReplyBody.h"

#include "library/TransportError.h"

#include <QNetworkReply>

namespace {

// Room made up front for an announced body; a larger announcement grows as the bytes come.
constexpr qint64 maxReserve = 256LL * 1024 * 1024;

} // namespace

ReplyBody::ReplyBody(QNetworkReply* reply, Sink sink) : m_reply(reply), m_sink(std::move(sink))
{
    m_connection = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { readAvailable(); });
}

ReplyBody::~ReplyBody()
{
    QObject::disconnect(m_connection);
}

void ReplyBody::readAvailable()
{
    if (m_received == 0 && !m_sink) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > 0)
            m_data.reserve(static_cast<qsizetype>(std::min(length.toLongLong(), maxReserve)));
    }
    const QByteArray piece = m_reply->readAll();
    if (piece.isEmpty())
        return;
    m_received += piece.size();
    if (m_sink)
        m_sink(piece);
    else
        m_data.append(piece);
}

void ReplyBody::finish()
{
    readAvailable();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A compressed body arrives inflated, so its count says nothing about the announced length.
    const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!length.isValid() || !(encoding.isEmpty() || encoding == "identity"))
        return;
    if (m_received < length.toLongLong())
        throw TransportError(QNetworkReply::RemoteHostClosedError,
                             QStringLiteral("The connection closed before the whole answer arrived (%1 of %2 bytes).")
                                 .arg(m_received)
                                 .arg(length.toLongLong()));
}
