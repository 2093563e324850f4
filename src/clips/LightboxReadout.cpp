/*
 * Builds the lightbox's visible and spoken texts from a pool clip, the list it is shown in and,
 * for the live readout, a track sample. The visible line joins its parts with a middle dot, the
 * spoken one with commas and written-out date and length; both use placeInFlight for the clip's
 * rank within its flight. Numbers pass through whole or a finiteness check, so NaN, infinities and
 * huge values print as a dash instead of reaching a 64-bit cast.
 */
#include "clips/LightboxReadout.h"

#include "app/ClockFormat.h"

#include <QStringList>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace LightboxReadout {

namespace {

const QString dot = u" · "_s;

// Rounded to whole units, halves away from zero; a dash where a 64-bit integer cannot hold it.
QString whole(double value)
{
    const double rounded = std::round(value);
    // 9.2e18 is just under the largest qint64 (about 9.22e18), so the cast below stays in range;
    // NaN and infinities also fail here.
    if (!std::isfinite(rounded) || std::abs(rounded) >= 9.2e18)
        return u"—"_s;
    return QString::number(qint64(rounded));
}

} // namespace

bool trimChanged(const PoolClip& clip, std::optional<ClipRange> draft)
{
    // 0.05 itself counts as unchanged, also where the subtraction leaves a trace above it.
    constexpr double limit = 0.05 + 1e-9;
    // No draft means unchanged. Example: stored 12.0 and draft 12.05 differ by a hair over 0.05,
    // still within the limit, so unchanged; 12.06 counts as a change.
    return draft && (std::abs(draft->start - clip.start) > limit || std::abs(draft->end - clip.end) > limit);
}

namespace {

// "2 of 3 from this flight" where two or more shown clips come from the clip's flight.
std::optional<QString> placeInFlight(const PoolClip& clip, const QList<PoolClip>& shown)
{
    int ofFlight = 0;
    int position = 0;
    const QString identity = clip.identity();
    for (const PoolClip& other : shown) {
        if (other.flightId != clip.flightId)
            continue;
        ++ofFlight;
        // Only the first match sets position, to the running count at that moment: with shown
        // clips A, B and C of one flight and the clip being B, position is 2 and ofFlight ends at
        // 3.
        if (position == 0 && other.identity() == identity)
            position = ofFlight;
    }
    // A clip alone in its flight, or one not found in the shown list (position 0), gets no part.
    if (ofFlight >= 2 && position > 0)
        return u"%1 of %2 from this flight"_s.arg(position).arg(ofFlight);
    return std::nullopt;
}

} // namespace

QString infoLine(const PoolClip& clip, const QList<PoolClip>& shown, int index, bool playAll)
{
    QStringList parts;
    // Only the first ten characters of the date are kept; a missing date leaves nothing after the
    // dot.
    parts << clip.place.value_or(u"Unknown place"_s) + dot + clip.date.value_or(QString()).left(10);
    parts << formatClock(clip.start) + u"–"_s + formatClock(clip.end) + dot +
                 QString::asprintf("%.1f", std::max(0.0, clip.end - clip.start)) + u"s"_s;
    if (const auto place = placeInFlight(clip, shown))
        parts << *place;
    // index is zero-based, so the first clip reads 1/12.
    if (playAll)
        parts << u"%1/%2"_s.arg(index + 1).arg(shown.size());
    return parts.join(dot);
}

QString spokenInfoLine(const PoolClip& clip, const QList<PoolClip>& shown, int index, bool playAll)
{
    QStringList parts{clip.place.value_or(u"Unknown place"_s)};
    if (const QString day = clip.dateText(); !day.isEmpty())
        parts << day;
    parts << u"from %1 to %2"_s.arg(formatClock(clip.start), formatClock(clip.end));
    // Rounded to tenths: 17.96 becomes 18, and the 'g' format drops the trailing zero, so it is
    // said as "18 seconds".
    const double tenths = std::round(std::max(0.0, clip.end - clip.start) * 10) / 10;
    const QString seconds = std::isfinite(tenths) && tenths < 1e15 ? QString::number(tenths, 'g', 16) : u"—"_s;
    // Only exactly 1 takes the singular; 0.5 reads "0.5 seconds".
    parts << seconds + (seconds == u"1"_s ? u" second"_s : u" seconds"_s);
    if (const auto place = placeInFlight(clip, shown))
        parts << *place;
    if (playAll)
        parts << u"%1 of %2"_s.arg(index + 1).arg(shown.size());
    return parts.join(u", "_s);
}

std::optional<TrackSample> sample(const QList<TrackSample>& track, double t)
{
    if (track.isEmpty())
        return std::nullopt;
    // Outside the track the nearer end's sample is returned.
    if (t <= track.first().t)
        return track.first();
    if (t >= track.last().t)
        return track.last();
    qsizetype lo = 0;
    qsizetype hi = track.size() - 1;
    while (lo < hi) {
        // The upper midpoint makes lo = mid always advance; a lower one could loop forever once hi
        // = lo + 1. track[lo].t <= t holds throughout. Example: times 0, 1, 2, 3 and t = 1.5 give
        // mid 2 (too late, hi = 1), then mid 1, so index 1.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (t >= track[mid].t)
            lo = mid;
        else
            hi = mid - 1;
    }
    return track[lo];
}

QString headingText(double yaw)
{
    // The second fmod brings negatives into range: −30 gives −30 + 360 = 330. A NaN or infinite
    // yaw stays NaN and reads as a dash.
    const double h = std::fmod(std::fmod(yaw, 360.0) + 360.0, 360.0);
    if (!std::isfinite(h))
        return u"—"_s;
    static const char* const points[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Each point covers 45° centred on it: 47° gives 47 / 45 ≈ 1.04, rounded to 1, NE; 337.5° and
    // above round to 8, which the modulo wraps to N.
    const auto index = qint64(std::round(h / 45.0)) % 8;
    return QString::fromLatin1(points[index]) + u' ' + whole(h) + u"°"_s;
}

QString readout(ClipRange range, double t, const std::optional<TrackSample>& s, bool metric)
{
    const double length = std::max(0.0, range.end - range.start);
    // Clamped into [0, length], so time in the lead-in before the start reads 0:00 and time past
    // the end reads the full length.
    const double elapsed = std::min(std::max(0.0, t - range.start), length);
    QString text = formatClock(elapsed) + u" / "_s + formatClock(length);
    if (!s)
        return text;
    if (s->relAlt)
        text += dot + whole(metric ? *s->relAlt : *s->relAlt * 3.28084) + (metric ? u" m"_s : u" ft"_s);
    if (s->speed)
        text += dot + whole(*s->speed * (metric ? 3.6 : 2.23694)) + (metric ? u" km/h"_s : u" mph"_s);
    if (s->yaw)
        text += dot + headingText(*s->yaw);
    return text;
}

QString spokenName(const PoolClip& clip, int index, qsizetype count)
{
    QStringList parts{clip.label.isEmpty() ? u"(no label)"_s : clip.label, clip.place.value_or(u"Unknown place"_s)};
    if (const QString day = clip.dateText(); !day.isEmpty())
        parts << day;
    parts << u"%1 of %2"_s.arg(index + 1).arg(count);
    return parts.join(u", "_s);
}

QString badgeText(const PoolClip& clip)
{
    const QString why = clip.why.value_or(QString());
    // An empty reason is treated like none, so no dot is left dangling.
    return why.isEmpty() ? u"suggested"_s : u"suggested · "_s + why;
}

} // namespace LightboxReadout
