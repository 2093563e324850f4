/*
 * Builds the server's HTML pages: the account page, the theater view of one flight with its track
 * drawn as SVG, and the public share page with its video. page() wraps each body in one document
 * with a shared style and an escaped title, and text taken from records is escaped before it goes
 * into a body. isPublic() and isTheater() tell which routes these handlers own. handlePublic() and
 * handleTheater() return nullopt for any other route. Share views pass through firstViewSince(),
 * which allows one count per token and viewer in each interval, before LibraryFolder::countView()
 * is called.
 */
#include "PageRoutes.h"

#include "FlightAnalysis.h"

#include <QFile>
#include <QJsonArray>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// The svg rule scales every drawing to the page width while keeping its viewBox proportions.
const QString style = uR"(<style>
body { background: #0d1117; color: #e6edf3; font: 15px/1.5 sans-serif; margin: 0; padding: 24px; }
h1 { font-size: 22px; margin: 0 0 4px; } p.muted { color: #8b949e; margin: 0 0 16px; }
a { color: #58a6ff; } svg { background: #161b22; border-radius: 12px; width: 100%; height: auto; }
video { max-width: 100%; border-radius: 12px; background: #000; }
</style>)"_s;

QString page(const QString& title, const QString& body)
{
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>%2</head><body>%3</body></html>\n"_s
        .arg(Reply::escaped(title), style, body);
}

QString clock(double seconds)
{
    // Negative input clamps to 0 and fractions are dropped: 125.9 gives "2:05".
    const auto whole = static_cast<qint64>(std::max(0.0, seconds));
    return u"%1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
}

// The track seen from above, in an 900 × 520 box.
QString trackDrawing(const QList<TrackSample>& track)
{
    // A line needs two points; with fewer, a note is shown instead of an empty drawing.
    if (track.size() < 2)
        return u"<p class=\"muted\">This flight has no track to show.</p>"_s;
    double minLat = track.first().lat, maxLat = minLat, minLon = track.first().lon, maxLon = minLon;
    for (const TrackSample& s : track) {
        minLat = std::min(minLat, s.lat);
        maxLat = std::max(maxLat, s.lat);
        minLon = std::min(minLon, s.lon);
        maxLon = std::max(maxLon, s.lon);
    }
    // A degree of longitude shrinks by the cosine of latitude, taken here at the track's middle
    // latitude. Example: at 60° latitude, longitude spans are halved.
    const double shrink = std::cos((minLat + maxLat) / 2 * std::numbers::pi / 180);
    // The 1e-9 floor keeps a track running along one meridian or parallel from dividing by zero.
    const double spanX = std::max((maxLon - minLon) * shrink, 1e-9);
    const double spanY = std::max(maxLat - minLat, 1e-9);
    // The tighter of the two fits wins, leaving a 20 px margin on each side: 860 of 900 wide, 480
    // of 520 high.
    const double scale = std::min(860 / spanX, 480 / spanY);
    // Both maps centre the track's box on (450, 260). y is subtracted because SVG y grows
    // downward.
    const auto x = [&](const TrackSample& s) { return 450 + ((s.lon - minLon) * shrink - spanX / 2) * scale; };
    const auto y = [&](const TrackSample& s) { return 260 - ((s.lat - minLat) - spanY / 2) * scale; };
    QString points;
    for (const TrackSample& s : track)
        points += u"%1,%2 "_s.arg(x(s), 0, 'f', 1).arg(y(s), 0, 'f', 1);
    // The first circle marks the first sample and the second the last, drawn over the line.
    return uR"(<svg viewBox="0 0 900 520" xmlns="http://www.w3.org/2000/svg">
<polyline points="%1" fill="none" stroke="#58a6ff" stroke-width="3" stroke-linejoin="round"/>
<circle cx="%2" cy="%3" r="7" fill="#3fb950"/><circle cx="%4" cy="%5" r="7" fill="#f85149"/>
</svg>)"_s.arg(points.trimmed())
        .arg(x(track.first()), 0, 'f', 1)
        .arg(y(track.first()), 0, 'f', 1)
        .arg(x(track.last()), 0, 'f', 1)
        .arg(y(track.last()), 0, 'f', 1);
}

} // namespace

bool PageRoutes::isTheater(const Route& route)
{
    return route.is("GET", {"theater.html"});
}

bool PageRoutes::isPublic(const Route& route)
{
    // These three routes are the ones handlePublic() answers.
    return route.is("GET", {"settings.html"}) || route.is("GET", {"s", "*"}) ||
           route.is("GET", {"s", "*", "video.mp4"});
}

Answer PageRoutes::signInNeeded()
{
    return Reply::html(page(u"Sign in"_s, u"<h1>Sign in first</h1><p class=\"muted\">This page needs a signed-in "
                                          u"session of the library.</p>"_s),
                       401);
}

std::optional<Answer> PageRoutes::handlePublic(const Route& route, const Request& request)
{
    QStringList ids;
    if (route.is("GET", {"settings.html"}))
        return settings();
    // A HEAD (a link checker) opens nothing: no viewer.
    if (route.is("GET", {"s", "*"}, &ids))
        return sharePage(ids.at(0), route.head ? std::nullopt : std::optional<QString>(clientOf(request)));
    // The video is served by token alone, and no view is counted for it.
    if (route.is("GET", {"s", "*", "video.mp4"}, &ids))
        return shareVideo(ids.at(0));
    return std::nullopt;
}

std::optional<Answer> PageRoutes::handleTheater(const Route& route) const
{
    if (!isTheater(route))
        return std::nullopt;
    // The id comes from ?id= fully decoded. An empty or unsafe id fails hasFlight() in theater()
    // and gets a 404.
    return theater(route.query.queryItemValue(u"id"_s, QUrl::FullyDecoded));
}

Answer PageRoutes::theater(const QString& flightId) const
{
    // hasFlight() runs isSafe(), so the id is checked before any path built from it is opened.
    if (!m_folder.hasFlight(flightId))
        return Reply::html(page(u"Not found"_s, u"<h1>No such flight</h1>"_s), 404);
    const Flight flight = m_folder.flight(flightId);
    QFile record(m_folder.flightDir(flightId) + u"/flight.json"_s);
    // The record is read only when contains() confirms it stays in the library. Otherwise, or when
    // it fails to open, the track is empty and the page says so.
    const QList<TrackSample> track = m_folder.contains(record.fileName()) && record.open(QIODevice::ReadOnly)
                                         ? FlightAnalysis::readTrack(record.readAll())
                                         : QList<TrackSample>();
    // A flight without a place is titled by its id.
    const QString title = flight.place.value_or(flightId);
    QStringList facts;
    if (flight.date)
        facts.append(QString(*flight.date).replace(u'T', u' '));
    if (flight.duration)
        facts.append(clock(*flight.duration));
    if (flight.pathLength)
        facts.append(u"%1 km flown"_s.arg(*flight.pathLength / 1000, 0, 'f', 1));
    if (flight.relAlt && flight.relAlt->max)
        facts.append(u"up to %1 m"_s.arg(std::lround(*flight.relAlt->max)));
    const QString body =
        u"<h1>%1</h1><p class=\"muted\">%2</p>%3<p><a href=\"/settings.html\">Close the theater</a></p>"_s.arg(
            Reply::escaped(title), Reply::escaped(facts.join(u" · "_s)), trackDrawing(track));
    return Reply::html(page(title, body));
}

Answer PageRoutes::settings() const
{
    // usedBytes() may relist or recount flight folders here. Values are shown in decimal
    // gigabytes: 1234567890 bytes of the default quota read "1.23 GB of 5.0 GB".
    const double used = m_folder.usedBytes() / 1e9;
    const double quota = m_folder.quota() / 1e9;
    const QString body =
        u"<h1>Your library</h1><p class=\"muted\">A stand-in library server on this computer.</p>"
        u"<p>%1 flights · %2 GB of %3 GB used</p>"
        u"<p>API tokens of this library are set when its server starts.</p>"_s.arg(m_folder.flightIds().size())
            .arg(used, 0, 'f', 2)
            .arg(quota, 0, 'f', 1);
    return Reply::html(page(u"Account"_s, body));
}

std::optional<QJsonObject> PageRoutes::share(const QString& token) const
{
    // The first share whose token matches is returned; a missing "shares" list gives nullopt.
    for (const QJsonValue& value : m_folder.state().value("shares"_L1).toArray())
        if (value.toObject().value("token"_L1).toString() == token)
            return value.toObject();
    return std::nullopt;
}

bool PageRoutes::firstViewSince(const QString& token, const QString& viewer)
{
    const auto now = std::chrono::steady_clock::now();
    // The key joins token and viewer, so one viewer counts once for each link.
    const QString key = token + u'\n' + viewer;
    const auto last = m_viewed.constFind(key);
    // A repeat view within viewInterval is not counted.
    if (last != m_viewed.cend() && now - *last < viewInterval)
        return false;
    // Only a new key can grow the table. At maxViewers, expired entries are purged; if the table
    // is still full, the view goes uncounted rather than pushing out a recent one.
    if (last == m_viewed.cend() && m_viewed.size() >= maxViewers) {
        m_viewed.removeIf([now](const auto& it) { return now - it.value() >= viewInterval; });
        if (m_viewed.size() >= maxViewers)
            return false;
    }
    m_viewed.insert(key, now);
    return true;
}

Answer PageRoutes::sharePage(const QString& token, const std::optional<QString>& viewer)
{
    const auto found = share(token);
    if (!found)
        return Reply::html(page(u"Not found"_s, u"<h1>This link no longer works</h1>"_s), 404);
    // A HEAD passes no viewer and is never counted; countView() then decides when state.json is
    // written.
    if (viewer && firstViewSince(token, *viewer))
        m_folder.countView(token);
    const QString title = found->value("title"_L1).toString();
    // The token is escaped in the video URL as well as in the title and description.
    const QString body = u"<h1>%1</h1><p class=\"muted\">%2</p><video src=\"/s/%3/video.mp4\" controls></video>"_s.arg(
        Reply::escaped(title), Reply::escaped(found->value("description"_L1).toString()), Reply::escaped(token));
    return Reply::html(page(title, body));
}

Answer PageRoutes::shareVideo(const QString& token) const
{
    const auto found = share(token);
    const QString renderId = found ? found->value("renderId"_L1).toString() : QString();
    // isSafe() refuses an empty renderId, so a share without one, or with one leading out of the
    // library, gets a 404 like an unknown token.
    if (!found || !m_folder.isSafe(renderId, m_folder.renderVideo(renderId)))
        return Reply::notFound();
    return Reply::file(m_folder, m_folder.renderVideo(renderId));
}
