/*
 * Asks ffprobe about a video file and turns its output into typed answers. Each probe builds its
 * argument list, then runProbe runs the tool through ProcessRunner. A non-zero status, a
 * cancellation or an exception all turn into nothing. probeText further requires strict UTF-8 and
 * trims the result. The pure readers then parse the text, and every failure ends in a default: an
 * empty FormatInfo, nothing, 0 or "30". The progress helpers at the end read ffmpeg's
 * "out_time_ms=" lines and stand apart from ffprobe.
 */
#include "media/MediaProbe.h"

#include "core/ErrorText.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "media/MediaLog.h"
#include "media/ProcessRunner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

namespace MediaProbe {
namespace {

// An optional sign and decimal digits only, as a 64-bit integer.
std::optional<qint64> readWholeNumber(QStringView text)
{
    // The digits are checked before toLongLong, so text such as "12.5", "1e3" or a lone "+" is
    // refused. toLongLong still fails on values beyond 64 bits.
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    // The whole text is converted, sign included, so "-90" gives -90.
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// ffprobe's standard output, or nothing when it could not run, failed or was cancelled.
QCoro::Task<std::optional<QByteArray>> runProbe(QString ffprobe, QStringList arguments, CancelToken cancel)
{
    try {
        const ProcessResult result = co_await ProcessRunner::run(ffprobe, arguments, {}, cancel);
        // Cancellation is checked after the run as well, so the output of a run that finished as
        // cancellation arrived is dropped.
        if (result.status != 0 || cancel.isCancelled())
            co_return std::nullopt;
        co_return result.output;
    } catch (const std::exception& e) {
        qCWarning(mediaLog).noquote() << "runProbe failed:" << describe(e);
        co_return std::nullopt;
    }
}

// One value written as "csv=p=0": the whole answer as UTF-8, trimmed.
QCoro::Task<std::optional<QString>> probeText(QString ffprobe, QStringList arguments, CancelToken cancel)
{
    const auto output = co_await runProbe(ffprobe, arguments, cancel);
    if (!output)
        co_return std::nullopt;
    // Output that strictUtf8 refuses gives nothing, not a partly decoded answer.
    const auto text = ProcessRunner::strictUtf8(*output);
    if (!text)
        co_return std::nullopt;
    co_return text->trimmed();
}

// ffprobe may group digits or end the value with the csv separator; 0 when the text is no number.
double readDuration(QString text)
{
    // The text is a copy, so removing every comma is local: "12.5," gives 12.5 and "1,234.5" gives
    // 1234.5.
    return Numbers::parseDouble(text.remove(u',')).value_or(0.0);
}

// The arguments of a query for entries of the first video stream or the container, written as "csv=p=0", or as
// "csv=p=1" with each line opened by its section's name.
QStringList csvQuery(const QString& entries, const QString& path, bool firstVideoStream, bool sectionNames = false)
{
    // "-v error" limits ffprobe's own messages. For example, probeBitRate gets "-v error
    // -show_entries format=bit_rate -of csv=p=0 <path>".
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error")};
    if (firstVideoStream)
        arguments << QStringLiteral("-select_streams") << QStringLiteral("v:0");
    arguments << QStringLiteral("-show_entries") << entries << QStringLiteral("-of")
              << (sectionNames ? QStringLiteral("csv=p=1") : QStringLiteral("csv=p=0")) << path;
    return arguments;
}

} // namespace

FormatInfo readFormat(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Text that is not JSON, is not an object or has no "format" object gives a FormatInfo with
    // every field absent.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue format = document.object().value(QStringLiteral("format"));
    if (!format.isObject())
        return {};
    const QJsonObject formatObject = format.toObject();

    FormatInfo info;
    const QJsonValue duration = formatObject.value(QStringLiteral("duration"));
    // Only a string duration is read; a JSON number there is ignored.
    if (duration.isString())
        info.duration = Numbers::parseDouble(duration.toString());

    const QJsonObject tags = formatObject.value(QStringLiteral("tags")).toObject();
    const QJsonValue creation = tags.value(QStringLiteral("creation_time"));
    if (creation.isString())
        info.creationTime = creation.toString();
    const QJsonValue encoder = tags.value(QStringLiteral("encoder"));
    // A missing "tags" object converts to an empty one, so its tags stay absent. An encoder made
    // only of spaces and tabs also stays absent.
    const QString trimmed = Text::trimSpacesAndTabs(encoder.isString() ? encoder.toString() : QString());
    if (!trimmed.isEmpty())
        info.encoder = trimmed;
    return info;
}

std::optional<StreamInfo> readVideoStream(const QByteArray& csv)
{
    const std::optional<QString> text = ProcessRunner::strictUtf8(csv);
    if (!text)
        return std::nullopt;
    // Only the first non-empty line is read. Empty fields are kept, so the positions of width and
    // height do not shift.
    const QStringList lines = text->trimmed().split(u'\n', Qt::SkipEmptyParts);
    const QString line = lines.isEmpty() ? QString() : lines.front();
    const QStringList fields = line.split(u',', Qt::KeepEmptyParts);
    if (fields.size() < 2)
        return std::nullopt;
    auto width = readWholeNumber(fields[0]);
    auto height = readWholeNumber(fields[1]);
    if (!width || !height)
        return std::nullopt;

    std::optional<double> rotation;
    // Rotation is the first field after width and height that parses as a number.
    for (qsizetype i = 2; i < fields.size() && !rotation; ++i)
        rotation = Numbers::parseDouble(fields[i]);
    // ffprobe writes whole degrees; anything not finite or beyond 64 bits counts as no rotation.
    if (rotation && std::isfinite(*rotation) && std::fabs(*rotation) < 9.0e18) {
        const auto degrees = static_cast<qint64>(std::trunc(*rotation));
        // Only quarter turns swap the sides: "1920,1080,-90" gives -90 % 180 = -90, so the result
        // is 1080×1920 and vertical. A rotation of 180 keeps 1920×1080. The range check above
        // keeps the cast to qint64 defined.
        if (degrees % 180 != 0)
            std::swap(*width, *height);
    }
    // A square picture is not vertical.
    return StreamInfo{*width, *height, *width < *height};
}

QCoro::Task<FormatInfo> probeFormat(QString ffprobe, QString path, CancelToken cancel)
{
    // Argument lists are built before any co_await: GCC 12 cannot keep a braced list alive across one.
    const QStringList arguments{QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-show_entries"),
                                QStringLiteral("format=duration:format_tags"),
                                QStringLiteral("-of"),
                                QStringLiteral("json"),
                                path};
    const auto output = co_await runProbe(ffprobe, arguments, cancel);
    if (!output)
        co_return FormatInfo{};
    co_return readFormat(*output);
}

QCoro::Task<std::optional<StreamInfo>> probeVideoStream(QString ffprobe, QString path, CancelToken cancel)
{
    // The width, height and rotation of the first video stream, without section names, as
    // readVideoStream expects.
    const QStringList arguments = csvQuery(QStringLiteral("stream=width,height:stream_side_data=rotation"), path, true);
    const auto output = co_await runProbe(ffprobe, arguments, cancel);
    if (!output)
        co_return std::nullopt;
    co_return readVideoStream(*output);
}

DurationAndStream readDurationAndStream(const QByteArray& csv)
{
    static const QByteArray streamSection = QByteArrayLiteral("stream,");
    static const QByteArray formatSection = QByteArrayLiteral("format,");
    DurationAndStream answer;
    // "stream,1920,1080,-90" sets a 1080×1920 vertical stream. A stream line that fails to read
    // lets a later stream line try. Each "format," line overwrites the duration, so the last one
    // wins, and a non-number gives 0.
    for (const QByteArray& line : csv.split('\n')) {
        if (line.startsWith(streamSection) && !answer.stream) {
            answer.stream = readVideoStream(line.sliced(streamSection.size()));
        } else if (line.startsWith(formatSection)) {
            if (const auto text = ProcessRunner::strictUtf8(line.sliced(formatSection.size())))
                answer.duration = readDuration(text->trimmed());
        }
    }
    return answer;
}

QCoro::Task<DurationAndStream> probeDurationAndStream(QString ffprobe, QString path, CancelToken cancel)
{
    // Section names are on here, because one answer mixes stream and format lines.
    const QStringList arguments =
        csvQuery(QStringLiteral("format=duration:stream=width,height:stream_side_data=rotation"), path, true, true);
    const auto output = co_await runProbe(ffprobe, arguments, cancel);
    if (!output)
        co_return DurationAndStream{};
    co_return readDurationAndStream(*output);
}

QCoro::Task<std::optional<double>> probeBitRate(QString ffprobe, QString path, CancelToken cancel)
{
    const QStringList arguments = csvQuery(QStringLiteral("format=bit_rate"), path, false);
    const auto text = co_await probeText(ffprobe, arguments, cancel);
    if (!text)
        co_return std::nullopt;
    // Unlike readDuration, commas are kept, so a grouped bit rate does not parse and gives
    // nothing.
    co_return Numbers::parseDouble(*text);
}

QCoro::Task<double> probeDuration(QString ffprobe, QString path, CancelToken cancel)
{
    const QStringList arguments = csvQuery(QStringLiteral("format=duration"), path, false);
    const auto text = co_await probeText(ffprobe, arguments, cancel);
    if (!text)
        co_return 0.0;
    co_return readDuration(*text);
}

QCoro::Task<double> probeVideoDuration(QString ffprobe, QString path, CancelToken cancel)
{
    // The duration entry of the first video stream, not of the container.
    const QStringList arguments = csvQuery(QStringLiteral("stream=duration"), path, true);
    const auto text = co_await probeText(ffprobe, arguments, cancel);
    if (!text)
        co_return 0.0;
    co_return readDuration(*text);
}

QCoro::Task<QString> probeFrameRate(QString ffprobe, QString path, CancelToken cancel)
{
    const QStringList arguments = csvQuery(QStringLiteral("stream=r_frame_rate"), path, true);
    const auto answer = co_await probeText(ffprobe, arguments, cancel);
    if (!answer)
        co_return QStringLiteral("30");
    // Commas are removed before the check, and the cleaned text is what comes back: "30000/1001,"
    // gives "30000/1001".
    const QString text = QString(*answer).remove(u',');
    QList<double> numbers;
    for (const QString& piece : text.split(u'/', Qt::SkipEmptyParts))
        if (const auto number = Numbers::parseDouble(piece))
            numbers << *number;
    // It needs exactly two positive numbers. "25" alone, "0/0" and "1/2/3" all give "30".
    if (numbers.size() == 2 && numbers[0] > 0 && numbers[1] > 0)
        co_return text;
    co_return QStringLiteral("30");
}

std::optional<double> outTimeMicroseconds(QStringView line)
{
    static const QString key = QStringLiteral("out_time_ms=");
    if (!line.startsWith(key))
        return std::nullopt;
    // The key must open the line. A line that is only the key leaves an empty text for
    // parseDouble.
    return Numbers::parseDouble(suffix(line, key.size()));
}

double capFraction(double fraction)
{
    // Positive infinity also exceeds 1 and gives 1.0. Negative values, negative infinity among
    // them, pass unchanged.
    if (std::isnan(fraction) || fraction > 1.0)
        return 1.0;
    return fraction;
}

void progressFraction(QStringView line, double duration, const std::function<void(double)>& report)
{
    const auto micros = outTimeMicroseconds(line);
    if (!micros)
        return;
    // "out_time_ms=5000000" with a duration of 10 gives 5 / 10 = 0.5. With a duration of 0 the
    // division gives infinity, or NaN for a zero time, and both report 1.0.
    report(capFraction(*micros / 1'000'000.0 / duration));
}

QString suffix(QStringView text, qsizetype fromOffset)
{
    // The check keeps sliced within its precondition that the offset is no larger than the size.
    if (text.size() <= fromOffset)
        return {};
    return text.sliced(fromOffset).toString();
}

} // namespace MediaProbe
