#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// Where a rendered story video is played from and under which name a downloaded one is kept.
namespace RenderAddress {

// The render stamp as a query value: every character but letters, marks and digits as its UTF-8 bytes in
// "%XX" form ("2024-05-01T13:07:00Z" → "2024%2D05%2D01T13%3A07%3A00Z").
QString encodeStamp(const QString& stamp);

// `base` + "/" + `path` exactly as the server gave it + "?t=" + the encoded stamp, so that a video rendered
// again under the same path gets a new address. None when that is not a usable address.
std::optional<QUrl> videoUrl(const QString& base, const QString& path, const std::optional<QString>& stamp);

// "<story>_<video>.mp4" ("render" without a video identifier), each part reduced to characters a file name
// can safely hold: the identifiers come from the server.
QString downloadName(const QString& reelId, const std::optional<QString>& renderId);

} // namespace RenderAddress
