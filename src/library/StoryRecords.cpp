#include "library/StoryRecords.h"

#include "core/Json.h"
#include "library/DateFormatter.h"
#include "library/WireCoding.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;
using Json::optRecord;
using WireCoding::hashOpt;

namespace {

// An RFC 3339 date-time with a zone designator ("Z" or "+hh:mm") and without fractional seconds.
std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (!m.hasCaptured(7)) {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (m.captured(8) == u"-" ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

} // namespace

ProjectSummary::CoverRef ProjectSummary::CoverRef::fromJson(const QJsonObject& o)
{
    return {.flightId = Json::optString(o, "flightId"_L1), .clipId = Json::optString(o, "clipId"_L1)};
}

QJsonObject ProjectSummary::CoverRef::toJson() const
{
    QJsonObject o;
    Json::putOptional(o, "flightId"_L1, flightId);
    Json::putOptional(o, "clipId"_L1, clipId);
    return o;
}

ProjectSummary ProjectSummary::fromJson(const QJsonObject& o)
{
    return {
        .id = Json::requireString(o, "id"_L1),
        .title = Json::requireString(o, "title"_L1),
        .count = Json::requireInt(o, "count"_L1),
        .created = Json::optString(o, "created"_L1),
        .updated = Json::optString(o, "updated"_L1),
        .cover = optRecord<CoverRef>(o, "cover"_L1),
    };
}

QJsonObject ProjectSummary::toJson() const
{
    QJsonObject o{{"id"_L1, id}, {"title"_L1, title}, {"count"_L1, count}};
    Json::putOptional(o, "created"_L1, created);
    Json::putOptional(o, "updated"_L1, updated);
    WireCoding::putRecord(o, "cover"_L1, cover);
    return o;
}

QString ProjectSummary::subtitle() const
{
    QString text = QString::number(count) + QStringLiteral(" clip");
    if (count != 1)
        text += u's';
    if (updated) {
        if (const auto when = parseInternetDateTime(*updated))
            text += QStringLiteral(u" · ") + monthDayFormatter().format(*when);
    }
    return text;
}

ReelItem::ReelItem(std::optional<QString> flightId_, std::optional<QString> clipId_, double start_, double end_,
                   QString label_)
    : flightId(std::move(flightId_)), clipId(std::move(clipId_)), start(start_), end(end_), label(std::move(label_))
{
}

ReelItem ReelItem::fromJson(const QJsonObject& o)
{
    auto flightId = Json::optString(o, "flightId"_L1);
    auto clipId = Json::optString(o, "clipId"_L1);
    const double start = Json::requireDouble(o, "in"_L1);
    const double end = Json::requireDouble(o, "out"_L1);
    return ReelItem(std::move(flightId), std::move(clipId), start, end, Json::requireString(o, "label"_L1));
}

QJsonObject ReelItem::toJson() const
{
    QJsonObject o;
    Json::putOptional(o, "flightId"_L1, flightId);
    Json::putOptional(o, "clipId"_L1, clipId);
    o.insert("in"_L1, Json::real(start));
    o.insert("out"_L1, Json::real(end));
    o.insert("label"_L1, label);
    return o;
}

Project Project::fromJson(const QJsonObject& o)
{
    return {
        .id = Json::requireString(o, "id"_L1),
        .title = Json::requireString(o, "title"_L1),
        .notes = Json::optString(o, "notes"_L1),
        .items = Json::decodeList<ReelItem>(Json::requireArray(o, "items"_L1), "items"_L1, &ReelItem::fromJson),
    };
}

QJsonObject Project::toJson() const
{
    QJsonObject o{{"id"_L1, id}, {"title"_L1, title}};
    Json::putOptional(o, "notes"_L1, notes);
    o.insert("items"_L1, WireCoding::toArray(items));
    return o;
}

PoolClip PoolClip::fromJson(const QJsonObject& o)
{
    return {
        .flightId = Json::requireString(o, "flightId"_L1),
        .clipId = Json::optString(o, "clipId"_L1),
        .start = Json::requireDouble(o, "in"_L1),
        .end = Json::requireDouble(o, "out"_L1),
        .label = Json::requireString(o, "label"_L1),
        .thumb = Json::optString(o, "thumb"_L1),
        .place = Json::optString(o, "place"_L1),
        .date = Json::optString(o, "date"_L1),
        .p480 = Json::optBool(o, "p480"_L1),
        .vertical = Json::optBool(o, "vertical"_L1),
        .isAuto = Json::optBool(o, "auto"_L1),
        .why = Json::optString(o, "why"_L1),
    };
}

QJsonObject PoolClip::toJson() const
{
    QJsonObject o{{"flightId"_L1, flightId}};
    Json::putOptional(o, "clipId"_L1, clipId);
    o.insert("in"_L1, Json::real(start));
    o.insert("out"_L1, Json::real(end));
    o.insert("label"_L1, label);
    Json::putOptional(o, "thumb"_L1, thumb);
    Json::putOptional(o, "place"_L1, place);
    Json::putOptional(o, "date"_L1, date);
    Json::putOptional(o, "p480"_L1, p480);
    Json::putOptional(o, "vertical"_L1, vertical);
    Json::putOptional(o, "auto"_L1, isAuto);
    Json::putOptional(o, "why"_L1, why);
    return o;
}

QString PoolClip::identity() const
{
    return flightId + u'-' + clipId.value_or(QString()) + u'-' + WireCoding::decimalText(start);
}

QString PoolClip::dateText() const
{
    if (!date)
        return QString();
    if (const auto when = isoDateParser().parse(*date))
        return dayMonthYearFormatter().format(*when);
    return *date;
}

EDLItem EDLItem::fromJson(const QJsonObject& o)
{
    return {
        .seq = Json::requireInt(o, "seq"_L1),
        .flightId = Json::optString(o, "flightId"_L1),
        .source = Json::optString(o, "source"_L1),
        .start = Json::optDouble(o, "in"_L1),
        .end = Json::optDouble(o, "out"_L1),
        .label = Json::requireString(o, "label"_L1),
        .output = Json::requireString(o, "output"_L1),
    };
}

QJsonObject EDLItem::toJson() const
{
    QJsonObject o{{"seq"_L1, seq}};
    Json::putOptional(o, "flightId"_L1, flightId);
    Json::putOptional(o, "source"_L1, source);
    Json::putOptional(o, "in"_L1, start);
    Json::putOptional(o, "out"_L1, end);
    o.insert("label"_L1, label);
    o.insert("output"_L1, output);
    return o;
}

EDL EDL::fromJson(const QJsonObject& o)
{
    return {
        .id = Json::requireString(o, "id"_L1),
        .title = Json::requireString(o, "title"_L1),
        .slug = Json::optString(o, "slug"_L1),
        .items = Json::decodeList<EDLItem>(Json::requireArray(o, "items"_L1), "items"_L1, &EDLItem::fromJson),
        .count = Json::requireInt(o, "count"_L1),
    };
}

QJsonObject EDL::toJson() const
{
    QJsonObject o{{"id"_L1, id}, {"title"_L1, title}};
    Json::putOptional(o, "slug"_L1, slug);
    o.insert("items"_L1, WireCoding::toArray(items));
    o.insert("count"_L1, count);
    return o;
}

RenderStatus::RenderSettings RenderStatus::RenderSettings::fromJson(const QJsonObject& o)
{
    return {
        .track = Json::optString(o, "track"_L1),
        .beatSync = Json::optString(o, "beatSync"_L1),
        .xfade = Json::optDouble(o, "xfade"_L1),
        .hud = Json::optBool(o, "hud"_L1),
    };
}

QJsonObject RenderStatus::RenderSettings::toJson() const
{
    QJsonObject o;
    Json::putOptional(o, "track"_L1, track);
    Json::putOptional(o, "beatSync"_L1, beatSync);
    Json::putOptional(o, "xfade"_L1, xfade);
    Json::putOptional(o, "hud"_L1, hud);
    return o;
}

RenderStatus RenderStatus::fromJson(const QJsonObject& o)
{
    return {
        .status = Json::requireString(o, "status"_L1),
        .id = Json::optString(o, "id"_L1),
        .progress = Json::optDouble(o, "progress"_L1),
        .url = Json::optString(o, "url"_L1),
        .rendered = Json::optString(o, "rendered"_L1),
        .duration = Json::optDouble(o, "duration"_L1),
        .stale = Json::optBool(o, "stale"_L1),
        .error = Json::optString(o, "error"_L1),
        .aspect = Json::optString(o, "aspect"_L1),
        .settings = optRecord<RenderSettings>(o, "settings"_L1),
    };
}

QJsonObject RenderStatus::toJson() const
{
    QJsonObject o{{"status"_L1, status}};
    Json::putOptional(o, "id"_L1, id);
    Json::putOptional(o, "progress"_L1, progress);
    Json::putOptional(o, "url"_L1, url);
    Json::putOptional(o, "rendered"_L1, rendered);
    Json::putOptional(o, "duration"_L1, duration);
    Json::putOptional(o, "stale"_L1, stale);
    Json::putOptional(o, "error"_L1, error);
    Json::putOptional(o, "aspect"_L1, aspect);
    WireCoding::putRecord(o, "settings"_L1, settings);
    return o;
}

RenderEntry RenderEntry::fromJson(const QJsonObject& o)
{
    return {
        .id = Json::requireString(o, "id"_L1),
        .url = Json::optString(o, "url"_L1),
        .rendered = Json::optString(o, "rendered"_L1),
        .duration = Json::optDouble(o, "duration"_L1),
        .size = Json::optInt(o, "size"_L1),
        .stale = Json::optBool(o, "stale"_L1),
        .aspect = Json::optString(o, "aspect"_L1),
        .settings = optRecord<RenderStatus::RenderSettings>(o, "settings"_L1),
        .projectId = Json::optString(o, "projectId"_L1),
        .projectTitle = Json::optString(o, "projectTitle"_L1),
    };
}

QJsonObject RenderEntry::toJson() const
{
    QJsonObject o{{"id"_L1, id}};
    Json::putOptional(o, "url"_L1, url);
    Json::putOptional(o, "rendered"_L1, rendered);
    Json::putOptional(o, "duration"_L1, duration);
    Json::putOptional(o, "size"_L1, size);
    Json::putOptional(o, "stale"_L1, stale);
    Json::putOptional(o, "aspect"_L1, aspect);
    WireCoding::putRecord(o, "settings"_L1, settings);
    Json::putOptional(o, "projectId"_L1, projectId);
    Json::putOptional(o, "projectTitle"_L1, projectTitle);
    return o;
}

ReelShare ReelShare::fromJson(const QJsonObject& o)
{
    return {
        .token = Json::requireString(o, "token"_L1),
        .url = Json::requireString(o, "url"_L1),
        .projectId = Json::requireString(o, "projectId"_L1),
        .renderId = Json::requireString(o, "renderId"_L1),
        .title = Json::optString(o, "title"_L1),
        .description = Json::optString(o, "description"_L1),
        .duration = Json::optDouble(o, "duration"_L1),
        .created = Json::optString(o, "created"_L1),
        .views = Json::requireInt(o, "views"_L1),
        .hearts = Json::requireInt(o, "hearts"_L1),
    };
}

QJsonObject ReelShare::toJson() const
{
    QJsonObject o{{"token"_L1, token}, {"url"_L1, url}, {"projectId"_L1, projectId}, {"renderId"_L1, renderId}};
    Json::putOptional(o, "title"_L1, title);
    Json::putOptional(o, "description"_L1, description);
    Json::putOptional(o, "duration"_L1, duration);
    Json::putOptional(o, "created"_L1, created);
    o.insert("views"_L1, views);
    o.insert("hearts"_L1, hearts);
    return o;
}

ShareCopySuggestion ShareCopySuggestion::fromJson(const QJsonObject& o)
{
    return {.title = Json::requireString(o, "title"_L1), .description = Json::optString(o, "description"_L1)};
}

QJsonObject ShareCopySuggestion::toJson() const
{
    QJsonObject o{{"title"_L1, title}};
    Json::putOptional(o, "description"_L1, description);
    return o;
}

size_t qHash(const ProjectSummary::CoverRef& c, size_t seed)
{
    return qHashMulti(seed, hashOpt(c.flightId), hashOpt(c.clipId));
}

size_t qHash(const ProjectSummary& p, size_t seed)
{
    return qHashMulti(seed, p.id, p.title, p.count, hashOpt(p.created), hashOpt(p.updated), hashOpt(p.cover));
}

size_t qHash(const ReelItem& r, size_t seed)
{
    return qHashMulti(seed, hashOpt(r.flightId), hashOpt(r.clipId), r.start, r.end, r.label, r.uid);
}

size_t qHash(const Project& p, size_t seed)
{
    return qHashMulti(seed, p.id, p.title, hashOpt(p.notes), qHashRange(p.items.begin(), p.items.end()));
}

size_t qHash(const PoolClip& c, size_t seed)
{
    return qHashMulti(seed, c.flightId, hashOpt(c.clipId), c.start, c.end, c.label, hashOpt(c.thumb), hashOpt(c.place),
                      hashOpt(c.date), hashOpt(c.p480), hashOpt(c.vertical), hashOpt(c.isAuto), hashOpt(c.why));
}
