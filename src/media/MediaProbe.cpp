#include "media/MediaProbe.h"

#include "core/Numbers.h"
#include "core/Text.h"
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
    QStringView digits = text;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QCoro::Task<std::optional<QByteArray>> runProbe(QString ffprobe, QStringList arguments)
{
    try {
        const ProcessResult result = co_await ProcessRunner::run(ffprobe, arguments);
        if (result.status != 0)
            co_return std::nullopt;
        co_return result.stdout;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace

FormatInfo readFormat(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonValue format = document.object().value(QStringLiteral("format"));
    if (!format.isObject())
        return {};
    const QJsonObject formatObject = format.toObject();

    FormatInfo info;
    const QJsonValue duration = formatObject.value(QStringLiteral("duration"));
    if (duration.isString())
        info.duration = Numbers::parseDouble(duration.toString());

    const QJsonObject tags = formatObject.value(QStringLiteral("tags")).toObject();
    const QJsonValue creation = tags.value(QStringLiteral("creation_time"));
    if (creation.isString())
        info.creationTime = creation.toString();
    const QJsonValue encoder = tags.value(QStringLiteral("encoder"));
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
    for (qsizetype i = 2; i < fields.size() && !rotation; ++i)
        rotation = Numbers::parseDouble(fields[i]);
    // ffprobe writes whole degrees; anything not finite or beyond 64 bits counts as no rotation.
    if (rotation && std::isfinite(*rotation) && std::fabs(*rotation) < 9.0e18) {
        const auto degrees = static_cast<qint64>(std::trunc(*rotation));
        if (degrees % 180 != 0)
            std::swap(*width, *height);
    }
    return StreamInfo{*width, *height, *width < *height};
}

QCoro::Task<FormatInfo> probeFormat(QString ffprobe, QString path)
{
    // Argument lists are built before any co_await: GCC 12 cannot keep a braced list alive across one.
    const QStringList arguments{QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-show_entries"),
                                QStringLiteral("format=duration:format_tags"),
                                QStringLiteral("-of"),
                                QStringLiteral("json"),
                                path};
    const auto output = co_await runProbe(ffprobe, arguments);
    if (!output)
        co_return FormatInfo{};
    co_return readFormat(*output);
}

QCoro::Task<std::optional<StreamInfo>> probeVideoStream(QString ffprobe, QString path)
{
    const QStringList arguments{QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-select_streams"),
                                QStringLiteral("v:0"),
                                QStringLiteral("-show_entries"),
                                QStringLiteral("stream=width,height:stream_side_data=rotation"),
                                QStringLiteral("-of"),
                                QStringLiteral("csv=p=0"),
                                path};
    const auto output = co_await runProbe(ffprobe, arguments);
    if (!output)
        co_return std::nullopt;
    co_return readVideoStream(*output);
}

std::optional<double> outTimeMicroseconds(QStringView line)
{
    static const QString key = QStringLiteral("out_time_ms=");
    if (!line.startsWith(key))
        return std::nullopt;
    return Numbers::parseDouble(suffix(line, key.size()));
}

double capFraction(double fraction)
{
    if (std::isnan(fraction) || fraction > 1.0)
        return 1.0;
    return fraction;
}

void progressFraction(QStringView line, double duration, const std::function<void(double)>& report)
{
    const auto micros = outTimeMicroseconds(line);
    if (!micros)
        return;
    report(capFraction(*micros / 1'000'000.0 / duration));
}

QString suffix(QStringView text, qsizetype fromOffset)
{
    if (text.size() <= fromOffset)
        return {};
    return text.sliced(fromOffset).toString();
}

} // namespace MediaProbe
