#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

// A date format bound to a locale, in the current time zone. Parsing is strict: the whole text must match
// the format and name a real time.
class DateFormatter {
public:
    DateFormatter(QString format, QLocale locale);

    std::optional<QDateTime> parse(const QString& text) const;
    QString format(const QDateTime& instant) const;

    const QString& pattern() const { return m_format; }
    const QLocale& locale() const { return m_locale; }

private:
    QString m_format;
    QLocale m_locale;
};

// The shared formatters, each made once on first use (safe from any thread) and only read afterwards.
// "Current" locale means QLocale() at that first use.

// "yyyy-MM-dd'T'HH:mm:ss" in the C locale: the flight dates of flights and pool clips.
const DateFormatter& isoDateFormatter();
const DateFormatter& isoDateParser();
// Medium date and short time in the current locale: DatePatterns' "<date>, <time>".
const DateFormatter& dateTimeFormatter();
// The gallery's groups: "yyyy-MM-dd", "EEE, MMM d, yyyy", "yyyy-MM", "MMMM yyyy".
const DateFormatter& dayKeyFormatter();
const DateFormatter& dayLabelFormatter();
const DateFormatter& monthKeyFormatter();
const DateFormatter& monthLabelFormatter();
// "MMM d, yyyy" and "MMM d".
const DateFormatter& dayMonthYearFormatter();
const DateFormatter& monthDayFormatter();

// The one short form of dates and times in a locale: a medium date ("Oct 5, 2024", "5 Oct 2024") and a short
// time without seconds ("7:20 AM", "07:20").
namespace DatePatterns {
QString mediumDate(const QLocale& locale);
QString shortTime(const QLocale& locale);
} // namespace DatePatterns
