/*
 * Turns a raw request into a Route, matches routes against verb-and-segment patterns, and builds
 * the answers: JSON, errors as {"detail": …}, HTML, and files from the library folder served by
 * path.
 */
#include "Reply.h"

#include "LibraryFolder.h"
#include "core/Json.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

using namespace Qt::StringLiterals;

Route Route::of(const Request& request)
{
    Route route;
    route.method = request.method.toUpper();
    // HEAD is routed exactly as GET; head records that the body is to be left out.
    if (route.method == u"HEAD") {
        route.method = u"GET"_s; // the same answer without its body, which the HTTP side leaves out
        route.head = true;
    }
    route.query = QUrlQuery(request.query);
    QString path = request.path;
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    // An empty path has no segments and is marked unsafe.
    if (path.isEmpty()) {
        route.safe = false;
        return route;
    }
    // Splitting before percent-decoding keeps an encoded "%2F" inside its segment instead of
    // adding a path level.
    for (const QString& raw : path.split(u'/')) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(raw.toUtf8());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString segment = utf8(bytes);
        // Invalid UTF-8 marks the route undecodable and unsafe. Unsafe segments are still kept, so
        // a route can match and its handler can refuse it.
        if (utf8.hasError()) {
            route.undecodable = true;
            route.safe = false;
        }
        if (!LibraryFolder::isName(segment))
            route.safe = false;
        route.segments.append(segment);
    }
    return route;
}

QString clientOf(const Request& request)
{
    QString address = request.peer;
    if (address.startsWith(u"::ffff:"_s, Qt::CaseInsensitive)) // an IPv4 address on an IPv6 socket
        address = address.mid(7);
    if (address.startsWith(u"127."_s) || address == u"::1")
        return u"this computer"_s;
    return address;
}

bool Route::is(const char* verb, std::initializer_list<const char*> pattern, QStringList* captured) const
{
    // The verb and the number of segments must match exactly. "*" matches any single segment and
    // captures it.
    if (method != QLatin1StringView(verb) || segments.size() != qsizetype(pattern.size()))
        return false;
    QStringList stars;
    qsizetype i = 0;
    for (const char* part : pattern) {
        const QString& segment = segments.at(i++);
        if (qstrcmp(part, "*") == 0)
            stars.append(segment);
        else if (segment != QLatin1StringView(part))
            return false;
    }
    // captured is written only on a full match.
    if (captured)
        *captured = stars;
    return true;
}

namespace Reply {

Answer json(const QJsonObject& object, int status)
{
    return Answer::json(Json::encode(object), status);
}

Answer error(int status, const QString& detail)
{
    return json(QJsonObject{{"detail"_L1, detail}}, status);
}

Answer notStored(const QString& detail)
{
    // 507 when the library's disk is full, otherwise 500.
    if (LibraryFolder::outOfSpace())
        return error(507, detail + u" The library's disk is full."_s);
    return error(500, detail);
}

Answer badId(const QString& id)
{
    // Long identifiers are cut to 80 characters in the message.
    return error(400, u"\"%1\" is not an identifier."_s.arg(id.left(80)));
}

Answer notFound()
{
    return error(404, u"Not found."_s);
}

Answer html(const QString& page, int status)
{
    Answer answer;
    answer.status = status;
    answer.body = page.toUtf8();
    answer.contentType = u"text/html; charset=utf-8"_s;
    return answer;
}

Answer file(const LibraryFolder& folder, const QString& path)
{
    if (!QFileInfo(path).isFile() || !folder.contains(path))
        return notFound();
    Answer answer;
    // The answer carries the path, not the bytes, and advertises range requests.
    answer.file = path;
    answer.contentType = contentType(path);
    answer.headers.insert(u"Accept-Ranges"_s, u"bytes"_s);
    return answer;
}

QString contentType(const QString& fileName)
{
    // The suffix is compared in lower case; unknown suffixes are sent as application/octet-stream.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"json")
        return u"application/json"_s;
    if (suffix == u"jpg" || suffix == u"jpeg")
        return u"image/jpeg"_s;
    if (suffix == u"png")
        return u"image/png"_s;
    if (suffix == u"mp4")
        return u"video/mp4"_s;
    if (suffix == u"m4a")
        return u"audio/mp4"_s;
    if (suffix == u"mp3")
        return u"audio/mpeg"_s;
    if (suffix == u"html")
        return u"text/html; charset=utf-8"_s;
    return u"application/octet-stream"_s;
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace Reply
