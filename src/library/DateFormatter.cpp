/*
 * Wraps QLocale's text parsing and formatting in DateFormatter and builds the shared formatters as
 * function-local statics. DatePatterns derives a medium date and a short time from the locale's
 * own long-date and short-time formats by removing pieces that match regular expressions.
 * dateTimeFormatter joins the two with ", ".
 */
#include "library/DateFormatter.h"

#include <QRegularExpression>

DateFormatter::DateFormatter(QString format, QLocale locale) : m_format(std::move(format)), m_locale(std::move(locale))
{
}

std::optional<QDateTime> DateFormatter::parse(const QString& text) const
{
    // QLocale returns an invalid QDateTime when the text does not fit the format, and that becomes
    // nullopt.
    const QDateTime parsed = m_locale.toDateTime(text, m_format);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString DateFormatter::format(const QDateTime& instant) const
{
    // Converted to local time first, so an instant held in UTC prints in the current time zone.
    return m_locale.toString(instant.toLocalTime(), m_format);
}

namespace {

// Removes every match of each expression in turn, then trims the spaces left at either end by a
// removed part.
QString without(QString format, std::initializer_list<const QRegularExpression*> parts)
{
    for (const QRegularExpression* part : parts)
        format.remove(*part);
    return format.trimmed();
}

} // namespace

// Qt has no medium date style: the long one without its weekday and with short month names comes
// closest ("dddd, MMMM d, yyyy" becomes "MMM d, yyyy").
QString DatePatterns::mediumDate(const QLocale& locale)
{
    // Leading covers "dddd, MMMM d, yyyy", which becomes "MMMM d, yyyy". Trailing covers formats
    // such as "d MMMM yyyy, dddd", which becomes "d MMMM yyyy". The weekday goes before MMMM is
    // shortened.
    static const QRegularExpression leadingWeekday(QStringLiteral("dddd[,.]?\\s*"));
    static const QRegularExpression trailingWeekday(QStringLiteral("[,\\s]*dddd"));
    return without(locale.dateFormat(QLocale::LongFormat), {&leadingWeekday, &trailingWeekday})
        .replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
}

// Some locales' short time still carries seconds or a zone (the C locale's is "HH:mm:ss").
QString DatePatterns::shortTime(const QLocale& locale)
{
    // Seconds with an optional fraction: "HH:mm:ss" and "h:mm:ss.zzz" both lose everything after
    // the minutes. The zone is a run of "t" together with the spaces before it, so "h:mm:ss AP t"
    // becomes "h:mm AP".
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}(\\.z+)?"));
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    return without(locale.timeFormat(QLocale::ShortFormat), {&seconds, &zone});
}

const DateFormatter& isoDateFormatter()
{
    // The C locale keeps the digits and separators the same whatever the user's locale. The parser
    // below uses the same pattern as a separate object.
    static const DateFormatter formatter(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"), QLocale::c());
    return formatter;
}

const DateFormatter& isoDateParser()
{
    static const DateFormatter formatter(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"), QLocale::c());
    return formatter;
}

const DateFormatter& dateTimeFormatter()
{
    static const DateFormatter formatter(
        DatePatterns::mediumDate(QLocale()) + QStringLiteral(", ") + DatePatterns::shortTime(QLocale()), QLocale());
    return formatter;
}

const DateFormatter& dayKeyFormatter()
{
    static const DateFormatter formatter(QStringLiteral("yyyy-MM-dd"), QLocale());
    return formatter;
}

const DateFormatter& dayLabelFormatter()
{
    // "ddd" and "MMM" are the locale's short weekday and month names, so the label follows
    // QLocale().
    static const DateFormatter formatter(QStringLiteral("ddd, MMM d, yyyy"), QLocale());
    return formatter;
}

const DateFormatter& monthKeyFormatter()
{
    static const DateFormatter formatter(QStringLiteral("yyyy-MM"), QLocale());
    return formatter;
}

const DateFormatter& monthLabelFormatter()
{
    static const DateFormatter formatter(QStringLiteral("MMMM yyyy"), QLocale());
    return formatter;
}

const DateFormatter& dayMonthYearFormatter()
{
    static const DateFormatter formatter(QStringLiteral("MMM d, yyyy"), QLocale());
    return formatter;
}

const DateFormatter& monthDayFormatter()
{
    static const DateFormatter formatter(QStringLiteral("MMM d"), QLocale());
    return formatter;
}
