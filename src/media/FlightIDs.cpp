/*
 * Builds flight identifiers from recording file names. parse tries the camera pattern and then the
 * Fly pattern; either one gives a "yyyyMMdd_HHmmss_counter" identifier and a date read in local
 * time. A name that matches neither gives back its base name. fallbackID instead joins a creation
 * stamp read as UTC with a short MD5 tag of the file's first bytes. The patterns and the extension
 * set are built once and shared through static references.
 */
#include "media/FlightIDs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace FlightIDs {
namespace {

// The number of leading bytes contentTag hashes, so a video of any size costs at most one mebibyte
// of reading.
constexpr qint64 digestBytes = 1'048'576;

std::optional<int> asciiNumber(QStringView digits)
{
    // A failed conversion gives nothing instead of 0, so localDate refuses the whole stamp.
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// 14 digits as yyyyMMddHHmmss in the local time zone; nothing for digits that form no date. A time skipped by
// a daylight-saving change is no date either.
std::optional<QDateTime> localDate(QStringView digits)
{
    if (digits.size() != 14)
        return std::nullopt;
    const auto year = asciiNumber(digits.sliced(0, 4)), month = asciiNumber(digits.sliced(4, 2)),
               day = asciiNumber(digits.sliced(6, 2)), hour = asciiNumber(digits.sliced(8, 2)),
               minute = asciiNumber(digits.sliced(10, 2)), second = asciiNumber(digits.sliced(12, 2));
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    // Out-of-range fields make the date or time invalid, and no date is given: month 13, or 30
    // February as in "20240230120000".
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime local(date, time, Qt::LocalTime);
    // A local time skipped by a daylight-saving change can come back either invalid or with a
    // different time, so both checks are needed.
    if (!local.isValid() || local.time() != time)
        return std::nullopt;
    return local;
}

std::optional<QDateTime> utcStamp(const std::optional<QString>& stamp)
{
    // The expected layout is "yyyy-MM-ddTHH:mm:ss". Anything after the 19th character, such as
    // fractions or a zone suffix, is ignored, and the time is always read as UTC.
    if (!stamp || stamp->size() < 19)
        return std::nullopt;
    const QStringView text = QStringView(*stamp).first(19);
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    QString digits;
    // The six numeric fields sit at offsets 0, 5, 8, 11, 14 and 17, so "2023-07-14T09:05:33" gives
    // "20230714090533".
    for (qsizetype at : {0, 5, 8, 11, 14, 17})
        digits += text.sliced(at, at == 0 ? 4 : 2);
    // Only ASCII digits pass, so a field such as "+7" never reaches toInt.
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const QDate date(digits.sliced(0, 4).toInt(), digits.sliced(4, 2).toInt(), digits.sliced(6, 2).toInt());
    const QTime time(digits.sliced(8, 2).toInt(), digits.sliced(10, 2).toInt(), digits.sliced(12, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

QString contentTag(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("0000");
    QByteArray head;
    // read may return less than was asked for, so the loop keeps reading until it has the limit or
    // reaches the end of the file.
    while (head.size() < digestBytes) {
        const QByteArray chunk = file.read(digestBytes - head.size());
        if (chunk.isEmpty())
            break; // end of file, or a failed read (then -1 leaves nothing to add)
        head += chunk;
    }
    // A read that failed partway also gives "0000", rather than a tag of a partial head.
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    if (readFailed || head.isEmpty())
        return QStringLiteral("0000");
    // toHex writes lowercase, so the tag is four lowercase hex characters.
    return QString::fromLatin1(QCryptographicHash::hash(head, QCryptographicHash::Md5).toHex().left(4));
}

} // namespace

const QRegularExpression& djiPattern()
{
    // The pattern is unanchored, so the stamp may sit anywhere in the base name. With Unicode
    // properties, \d also matches non-ASCII decimal digits.
    static const QRegularExpression pattern(QStringLiteral("DJI_(\\d{14})_(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& flyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("dji_fly_(\\d{8})_(\\d{6})_(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QSet<QString>& videoExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("mp4"), QStringLiteral("mov")};
    return extensions;
}

Named parse(const QString& path)
{
    // completeBaseName drops only the last suffix: "DJI_20230714090533_0042.MP4" gives
    // "DJI_20230714090533_0042".
    const QString base = QFileInfo(path).completeBaseName();

    // The camera pattern is tried first. The example name becomes "20230714_090533_0042", with the
    // counter kept as written.
    if (const QRegularExpressionMatch m = djiPattern().match(base); m.hasMatch()) {
        const QString stamp = m.captured(1);
        return Named{stamp.left(8) + u'_' + stamp.right(6) + u'_' + m.captured(2), localDate(stamp)};
    }
    if (const QRegularExpressionMatch m = flyPattern().match(base); m.hasMatch()) {
        const QString day = m.captured(1), time = m.captured(2);
        // The counter keeps at most its last four digits and is zero-padded to four: "7" becomes
        // "0007", and "123456" becomes "3456".
        const QString counter = m.captured(3).right(4).rightJustified(4, u'0');
        return Named{day + u'_' + time + u'_' + counter, localDate(QString(day + time))};
    }
    return Named{base, std::nullopt};
}

Named fallbackID(const QString& path, const std::optional<QString>& stamp)
{
    // This date is UTC, unlike the local date from parse. A stamp "2023-07-14T09:05:33Z" gives
    // "20230714_090533", then "_" and the tag.
    const std::optional<QDateTime> date = utcStamp(stamp);
    const QString timePart =
        date ? date->toString(QStringLiteral("yyyyMMdd_HHmmss")) : QStringLiteral("00000000_000000");
    return Named{timePart + u'_' + contentTag(path), date};
}

} // namespace FlightIDs
