// The clip-file edit, the download and the web-session cookie of APIClient.
#include "library/APIClient.h"

#include "core/ErrorText.h"
#include "core/Json.h"
#include "core/SerialLanes.h"
#include "library/APIError.h"
#include "library/ClipsFileEdit.h"
#include "library/LibraryLog.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The edits of one flight's file on one server wait for each other.
std::shared_ptr<SerialLane> clipsFileLane(const QString& key)
{
    thread_local SerialLanes lanes;
    return lanes.lane(key);
}

// The caller's name as one file in the download folder: what follows its last "/".
QString downloadFileName(const QString& fileName)
{
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        throw Error(QStringLiteral(u"“%1” cannot name a downloaded file.").arg(fileName));
    return name;
}

// The longest lifetime a browser keeps a cookie for: 400 days.
constexpr qint64 maxCookieAge = 400LL * 24 * 60 * 60;

// What a browser keeps of one cookie's name and value together.
constexpr qsizetype maxCookieBytes = 4096;

// A cookie's name is a token: visible ASCII without separators, which would end it early or smuggle another
// attribute into it. A name that starts with "$" is an attribute of the old cookie syntax ("$Version"), which
// browsers do not take as a cookie.
bool isCookieName(const QString& name)
{
    constexpr QStringView separators = u"()<>@,;:\\\"/[]?={} ";
    return !name.isEmpty() && !name.startsWith(u'$') && std::all_of(name.begin(), name.end(), [separators](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7f && !separators.contains(c);
    });
}

// A cookie's value: cookie-octets (visible ASCII but for `"` `,` `;` and backslash), optionally within one pair
// of quotes.
bool isCookieValue(QStringView value)
{
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return std::all_of(value.begin(), value.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u > 0x20 && u < 0x7f && u != u'"' && u != u',' && u != u';' && u != u'\\';
    });
}

} // namespace

QCoro::Task<APIClient::EditOutcome>
APIClient::editClipsFile(const QString& flightId, std::function<void(QJsonObject&)> transform, CancelToken token) const
{
    const std::shared_ptr<const APIClient> keepAlive = weak_from_this().lock();
    QString filePath;
    QString postPath;
    try {
        const QString segment = pathSegment(flightId);
        filePath = u"flights/"_s + segment + u"/clips.json"_s;
        postPath = u"api/clips/"_s + segment;
    } catch (const Error&) {
        co_return EditOutcome::failed;
    }

    // Each edit reads the file the previous one wrote.
    const QString laneKey = m_baseString + u'\n' + flightId;
    const std::shared_ptr<SerialLane> lane = clipsFileLane(laneKey);
    SerialLane::Turn turn;
    try {
        turn = co_await lane->next(token);
    } catch (const CancelledError&) {
        co_return EditOutcome::failed;
    }

    // A signed-out session sends nothing more of its own, and an edit is its own.
    if (sessionEnded())
        co_return EditOutcome::failed;
    std::optional<Response> file;
    try {
        Request read;
        read.path = filePath;
        read.partOfWrite = true;
        Response answer = co_await send(std::move(read), token);
        file = std::move(answer);
    } catch (const std::exception& e) {
        qCWarning(libraryLog).noquote() << "editClipsFile failed:" << describe(e);
    }
    // A flight without a clip file cannot be edited.
    if (!file || refusal(*file))
        co_return EditOutcome::failed;

    QByteArray body;
    try {
        QJsonObject object = Json::parseObject(file->data);
        transform(object);
        body = Json::encode(object);
    } catch (const ClipsFileRefused&) {
        co_return EditOutcome::refused;
    } catch (const std::exception& e) {
        qCWarning(libraryLog).noquote() << "editClipsFile failed:" << describe(e);
        co_return EditOutcome::failed;
    }

    // Signed out while the file was read: the write must not leave with the old credentials.
    if (sessionEnded())
        co_return EditOutcome::failed;
    std::optional<Response> posted;
    try {
        Response answer = co_await send(Kind::jsonPost, postPath, std::move(body), token);
        posted = std::move(answer);
    } catch (const std::exception& e) {
        qCWarning(libraryLog).noquote() << "editClipsFile failed:" << describe(e);
    }
    if (!posted)
        co_return EditOutcome::failed;
    try {
        checkStatus(*posted);
    } catch (const APIError&) {
        co_return EditOutcome::failed;
    }
    co_return EditOutcome::accepted;
}

QString APIClient::downloadFolder()
{
    // A folder of our own with a random name and owner-only access, not a guessable name in /tmp.
    static const QTemporaryDir folder(QDir(QDir::tempPath()).filePath(u"Altivarden-XXXXXX"_s));
    if (!folder.isValid())
        throw Error(QStringLiteral(u"Couldn’t make a folder for downloads: %1").arg(folder.errorString()));
    return folder.path();
}

QCoro::Task<QString> APIClient::download(const QString& path, const QString& fileName, CancelToken token) const
{
    token.throwIfCancelled();
    const QString name = downloadFileName(fileName);
    Request request;
    request.path = pathSegments(path);

    // The body goes into a temporary file beside the destination, which replaces an older file in one step
    // once the answer is complete and accepted; until then the older file stays as it was.
    QSaveFile out(QDir(downloadFolder()).filePath(name));
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral(u"Couldn’t save the download “%1”: %2").arg(name, out.errorString()));

    // Written as it arrives, so that a long video never sits in memory whole.
    qint64 received = 0;
    request.onPiece = [&out, &received](const QByteArray& piece) {
        received += piece.size();
        out.write(piece);
    };
    const Response response = co_await send(std::move(request), token);
    checkStatus(response);
    // A file was asked for: an answer without one (204, or an empty 200) must not replace a good older file.
    if (response.status == 204 || received == 0) {
        out.cancelWriting();
        throw Error(QStringLiteral(u"The server sent nothing for the download “%1”.").arg(name));
    }
    if (!out.commit())
        throw Error(QStringLiteral(u"Couldn’t save the download “%1”: %2").arg(name, out.errorString()));
    co_return out.fileName();
}

QCoro::Task<std::optional<QNetworkCookie>> APIClient::webSessionCookie(CancelToken token) const
{
    const std::shared_ptr<const APIClient> keepAlive = weak_from_this().lock();
    // Only an API token can be traded; the scheme word is compared exactly.
    if (!m_authHeader || !m_authHeader->startsWith(u"Bearer "_s))
        co_return std::nullopt;
    const QString host = QUrl(m_baseString + u'/').host();
    if (host.isEmpty())
        co_return std::nullopt;

    std::optional<Response> answer;
    try {
        Response response = co_await send(Kind::emptyPost, u"api/auth/session"_s, QByteArray(), std::move(token));
        answer = std::move(response);
    } catch (const std::exception& e) {
        qCWarning(libraryLog).noquote() << "webSessionCookie failed:" << describe(e);
    }
    if (!answer || refusal(*answer, Success::only200))
        co_return std::nullopt;

    QString name;
    QString value;
    qint64 maxAge = 0;
    try {
        const QJsonObject session = Json::parseObject(answer->data);
        name = Json::requireString(session, "cookie"_L1);
        value = Json::requireString(session, "token"_L1);
        maxAge = Json::requireInt(session, "maxAge"_L1);
    } catch (const Json::DecodeError&) {
        co_return std::nullopt;
    }
    // An age of zero or less deletes the cookie rather than making one.
    if (!isCookieName(name) || !isCookieValue(value) || maxAge <= 0 || name.size() + value.size() > maxCookieBytes)
        co_return std::nullopt;
    // The name prefixes promise a secure cookie, and "__Host-" one bound to this host alone (no Domain) for all
    // paths; a browser refuses a cookie that breaks the promise.
    const bool secure = m_baseString.startsWith(u"https:"_s, Qt::CaseInsensitive);
    const bool hostOnly = name.startsWith(u"__Host-"_s, Qt::CaseInsensitive);
    if ((hostOnly || name.startsWith(u"__Secure-"_s, Qt::CaseInsensitive)) && !secure)
        co_return std::nullopt;

    QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
    if (!hostOnly)
        cookie.setDomain(host);
    cookie.setPath(u"/"_s);
    // Capped, so that an age near the integer limit cannot overflow into a cookie that never expires.
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(std::min(maxAge, maxCookieAge)));
    cookie.setSecure(secure);
    co_return cookie;
}
