/*
 * Decodes story, clip-pool, cut-list, render and share records from JSON through their Wire field
 * tables and derives their display texts. Each hash covers every field the record's equality
 * compares.
 */
#include "library/StoryRecords.h"

#include "library/DateFormatter.h"
#include "library/WireCoding.h"
#include "core/WireRecord.h"

#include <QRegularExpression>

using WireCoding::hashOpt;

namespace {

// An RFC 3339 date-time with a zone designator ("Z" or "+hh:mm") and without fractional seconds.
std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    // Built once and anchored at both ends, so trailing text or a fractional part such as ".5Z"
    // fails the match.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:(Z)|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Digits that match but name no real day or time, such as 2023-02-30 or 25:00:00, make invalid
    // values and yield nothing.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    // Group 7 is the "Z"; without it the offset groups matched, and "-05:30" gives (5*3600 +
    // 30*60) * -1 = -19800 seconds.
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

ProjectSummary ProjectSummary::fromJson(const QJsonObject& o)
{
    return Wire::read<ProjectSummary>(o);
}

QString ProjectSummary::subtitle() const
{
    // Only a count of exactly 1 stays singular: 0 gives "0 clips".
    QString text = QString::number(count) + QStringLiteral(" clip");
    if (count != 1)
        text += u's';
    if (updated) {
        // An update time that does not parse is left out rather than failing the subtitle.
        if (const auto when = parseInternetDateTime(*updated))
            text += QStringLiteral(u" · ") + monthDayFormatter().format(*when);
    }
    return text;
}

// uid is not among the initialisers, so its member default draws a fresh one.
ReelItem::ReelItem(std::optional<QString> flightId_, std::optional<QString> clipId_, double start_, double end_,
                   QString label_)
    : flightId(std::move(flightId_)), clipId(std::move(clipId_)), start(start_), end(end_), label(std::move(label_))
{
}

ReelItem ReelItem::fromJson(const QJsonObject& o)
{
    return Wire::read<ReelItem>(o);
}

Project Project::fromJson(const QJsonObject& o)
{
    return Wire::read<Project>(o);
}

PoolClip PoolClip::fromJson(const QJsonObject& o)
{
    return Wire::read<PoolClip>(o);
}

QString PoolClip::identity() const
{
    // End, label and the other fields play no part, so clips differing only there get the same
    // identity.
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

EDL EDL::fromJson(const QJsonObject& o)
{
    return Wire::read<EDL>(o);
}

RenderStatus RenderStatus::fromJson(const QJsonObject& o)
{
    return Wire::read<RenderStatus>(o);
}

RenderEntry RenderEntry::fromJson(const QJsonObject& o)
{
    return Wire::read<RenderEntry>(o);
}

ReelShare ReelShare::fromJson(const QJsonObject& o)
{
    return Wire::read<ReelShare>(o);
}

ShareCopySuggestion ShareCopySuggestion::fromJson(const QJsonObject& o)
{
    return Wire::read<ShareCopySuggestion>(o);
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
    // uid is hashed too, matching the defaulted equality that compares it.
    return qHashMulti(seed, hashOpt(r.flightId), hashOpt(r.clipId), r.start, r.end, r.label, r.uid);
}

size_t qHash(const Project& p, size_t seed)
{
    // Items hash in order through their own qHash, so reordering a story changes its hash.
    return qHashMulti(seed, p.id, p.title, hashOpt(p.notes), qHashRange(p.items.begin(), p.items.end()));
}

size_t qHash(const PoolClip& c, size_t seed)
{
    return qHashMulti(seed, c.flightId, hashOpt(c.clipId), c.start, c.end, c.label, hashOpt(c.thumb), hashOpt(c.place),
                      hashOpt(c.date), hashOpt(c.p480), hashOpt(c.vertical), hashOpt(c.isAuto), hashOpt(c.why));
}
