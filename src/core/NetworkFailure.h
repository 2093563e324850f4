#pragma once

#include "core/ByteReader.h"

#include <QNetworkReply>

// Qt's network errors as the failure kinds that every view words alike (kit/VideoFailure).
namespace NetworkFailure {

// The kind of a transport error; Unknown for one that says nothing a pilot could act on.
ByteReader::Failure::Kind kind(QNetworkReply::NetworkError error);

// Why a finished reply brought nothing usable: its refusing status (400 and up) where one came, else its transport
// error; Kind::None for a reply that was answered. The reply's own text is kept for the log.
ByteReader::Failure of(const QNetworkReply& reply);

} // namespace NetworkFailure
