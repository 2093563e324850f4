#include "ingest/IngestTexts.h"

#include <QStringList>
#include <algorithm>
#include <charconv>

using namespace Qt::StringLiterals;

namespace IngestTexts {
namespace {

QString plural(int n)
{
    return n == 1 ? QString() : u"s"_s;
}

double gigabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / 1'000'000'000.0;
}

// A number with `decimals` places as printf writes it in the C locale, which rounds a half to even ("2.5" → "2";
// QString::asprintf rounds it up), with a point whatever LC_NUMERIC the process runs under.
QString fixed(double value, int decimals)
{
    char buffer[400]; // the longest double in fixed notation with one decimal, and then some
    const std::to_chars_result end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, end.ptr - buffer);
}

} // namespace

QString readyText(int remaining, int added)
{
    const QString ready = u"%1 flight%2 ready — "_s.arg(remaining).arg(plural(remaining));
    if (added > 0)
        return ready + u"%1 added to your library so far."_s.arg(added);
    return ready + u"nothing has been added yet."_s;
}

QString finishedSummary(int uploaded, int skipped, int failed)
{
    QStringList parts;
    if (uploaded > 0)
        parts << u"%1 flight%2 added to your library"_s.arg(uploaded).arg(plural(uploaded));
    if (skipped > 0)
        parts << u"%1 already there"_s.arg(skipped);
    if (failed > 0) {
        if (parts.isEmpty())
            parts << u"%1 flight%2 didn't make it"_s.arg(failed).arg(plural(failed));
        else
            parts << u"%1 didn't make it"_s.arg(failed);
    }
    if (failed == 0 && parts.isEmpty())
        parts << u"Nothing to add"_s;
    const QString joined = parts.join(u", "_s);
    if (failed > 0)
        return joined + u" — try again any time."_s;
    return u"All done — "_s + joined + u". You can close this window."_s;
}

StatusBanner statusBanner(const IngestQueue& queue, bool toolsUsable)
{
    if (queue.running())
        return StatusBanner::none;
    if (queue.remainingCount() > 0 && toolsUsable)
        return StatusBanner::ready;
    if (!queue.items().isEmpty())
        return StatusBanner::finished;
    return StatusBanner::none;
}

QString storageText(qint64 used, qint64 quota)
{
    return fixed(gigabytes(used), 1) + u" / "_s + fixed(gigabytes(quota), 0) + u" GB"_s;
}

QString storageLabel(qint64 used, qint64 quota)
{
    return fixed(gigabytes(used), 1) + u" of "_s + fixed(gigabytes(quota), 0) + u" GB"_s;
}

double storageFraction(qint64 used, qint64 quota)
{
    return std::min(static_cast<double>(used) / static_cast<double>(quota), 1.0);
}

QString removeHelp(const IngestQueue::Phase& phase)
{
    return phase.finished() ? u"Clear from the list"_s : u"Remove this flight — the rest keep going"_s;
}

QString scanPanelMessage(const QString& volumeName)
{
    return u"Click %1 to let Vistrane scan “%2” for flights."_s.arg(scanPanelPrompt(), volumeName);
}

QString scanPanelPrompt()
{
    return u"Scan"_s;
}

QString itemDate(const QDateTime& date, const QLocale& locale)
{
    // The locale's long date without the weekday and with the short month name: "Dec 14, 2026", "14 Dec 2026".
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(u"dddd"_s);
    format.replace(u"MMMM"_s, u"MMM"_s);
    while (!format.isEmpty() && !format.front().isLetter() && format.front() != u'\'')
        format.remove(0, 1);
    // The short time without seconds, which some locales' short form carries ("HH:mm:ss").
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(u":ss"_s);
    time.remove(u".ss"_s);
    return locale.toString(date, format) + u", "_s + locale.toString(date.time(), time);
}

} // namespace IngestTexts
