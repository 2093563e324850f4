/*
 * Turns story records into short display texts and their spoken forms. Each record type has one
 * list builder, entryParts or statusParts, and a spoken flag picks words or symbols. summaryLine
 * joins the parts with a middle dot and spokenSummary joins them with commas. The smaller helpers
 * are also used on their own and keep no state apart from their compiled regular expressions.
 */
#include "output/RenderLabels.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>
#include <cmath>

using namespace Qt::StringLiterals;

namespace RenderLabels {
namespace {

const QString kVertical = u"\u25AF vertical"_s;

// Gives nothing without settings or a beatSync value. For example, "bar" reads "bar-sync" on
// screen and "Sync: Bar — cuts on downbeats" when spoken.
std::optional<QString> syncPart(const std::optional<RenderStatus::RenderSettings>& settings, bool spoken)
{
    if (!settings || !settings->beatSync)
        return std::nullopt;
    return spoken ? u"Sync: "_s + syncLabel(*settings->beatSync) : *settings->beatSync + u"-sync"_s;
}

bool hud(const std::optional<RenderStatus::RenderSettings>& settings)
{
    // A missing hud field counts as off.
    return settings && settings->hud.value_or(false);
}

} // namespace

QString clock(double seconds)
{
    // The negated comparison also catches NaN, which fails every comparison. Capping at 9e15 keeps
    // the cast to qint64 in range even for infinity. For example, 65.9 becomes 65 and then "1:05".
    if (!(seconds > 0))
        seconds = 0;
    const auto whole = static_cast<qint64>(std::min(seconds, 9.0e15));
    return u"%1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
}

QString musicTrackLabel(const QString& path)
{
    // Empty segments are skipped, so leading, doubled or trailing slashes add no folder parts.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString name = parts.isEmpty() ? path : parts.last();
    // Only the last dot cuts, so "a.b.mp3" keeps "a.b"; a name without a dot stays whole.
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name.truncate(dot);
    static const QRegularExpression leadingNumber(u"^\\d+\\."_s, QRegularExpression::UseUnicodePropertiesOption);
    name.replace(leadingNumber, QString());
    // The folder is every segment except the last, joined again with single slashes.
    const QString folder = parts.size() < 2 ? QString() : parts.mid(0, parts.size() - 1).join(u'/');
    return folder.isEmpty() ? name : name + u"  \u00B7  "_s + folder;
}

QString renderDateLabel(const std::optional<QString>& iso)
{
    if (!iso)
        return u"?"_s;
    // Full date, "T", whole seconds and a zone: nothing else reads.
    static const QRegularExpression shape(u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"_s);
    if (!shape.match(*iso).hasMatch())
        return u"?"_s;
    // The pattern checks only the shape; parsing can still reject impossible values such as month
    // 13, and those give "?" too.
    const QDateTime instant = QDateTime::fromString(*iso, Qt::ISODate);
    if (!instant.isValid())
        return u"?"_s;
    // Shown in the user's own time zone, whatever offset the stamp carried.
    return QLocale().toString(instant.toLocalTime(), u"MMM d, h:mm AP"_s);
}

QString renderSizeLabel(qint64 bytes)
{
    // For example, 12,500,000 bytes is 12.5, which rounds to 13 and gives "13MB".
    return QString::number(static_cast<qint64>(std::round(double(bytes) / 1'000'000.0))) + u"MB"_s;
}

QString syncLabel(const QString& value)
{
    if (value == u"bar"_s)
        return u"Bar — cuts on downbeats"_s;
    if (value == u"beat"_s)
        return u"Beat — subtle"_s;
    if (value.isEmpty())
        return u"Off"_s;
    return value;
}

namespace {

QStringList entryParts(const RenderEntry& entry, bool spoken)
{
    QStringList parts;
    if (const auto sync = syncPart(entry.settings, spoken))
        parts << *sync;
    if (hud(entry.settings))
        parts << u"HUD"_s;
    if (entry.aspect == u"vertical"_s)
        parts << (spoken ? u"vertical"_s : kVertical);
    if (entry.duration)
        parts << clock(*entry.duration);
    // The spoken size drops the two-letter suffix and adds it back after a space, so "13MB"
    // becomes "13 MB".
    if (entry.size)
        parts << (spoken ? renderSizeLabel(*entry.size).chopped(2) + u" MB"_s : renderSizeLabel(*entry.size));
    if (entry.stale.value_or(false))
        parts << (spoken ? u"out of date"_s : u"\u26A0 stale"_s);
    return parts;
}

QStringList statusParts(const RenderStatus& status, bool spoken)
{
    QStringList parts;
    if (status.duration)
        parts << clock(*status.duration);
    // A status line always names its music, with "no music" when there is no track; an entry line
    // leaves the music out.
    parts << (status.settings && status.settings->track ? musicTrackLabel(*status.settings->track) : u"no music"_s);
    if (const auto sync = syncPart(status.settings, spoken))
        parts << *sync;
    if (hud(status.settings))
        parts << u"HUD"_s;
    if (status.aspect == u"vertical"_s)
        parts << (spoken ? u"vertical"_s : kVertical);
    return parts;
}

} // namespace

QString summaryLine(const RenderEntry& entry)
{
    return entryParts(entry, false).join(u" \u00B7 "_s);
}

QString summaryLine(const RenderStatus& status)
{
    // Status lines put wider spacing around the dot than entry lines.
    return statusParts(status, false).join(u"  \u00B7  "_s);
}

QString spokenSummary(const RenderEntry& entry)
{
    return entryParts(entry, true).join(u", "_s);
}

QString spokenSummary(const RenderStatus& status)
{
    return statusParts(status, true).join(u", "_s);
}

} // namespace RenderLabels
