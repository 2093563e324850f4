#pragma once

#include "core/CancelToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

// ffprobe's answers about a video file, and the reader of ffmpeg's "out_time_ms=" progress lines. Every ffprobe
// query of the application is here. The probes are answers, not checks: every failure (ffprobe missing, failing,
// cancelled or answering what cannot be read) gives an empty answer and never an error.
namespace MediaProbe {

struct FormatInfo {
    std::optional<QString> encoder;
    std::optional<double> duration;
    std::optional<QString> creationTime;

    bool operator==(const FormatInfo&) const = default;
};

// The first video stream's picture as it is shown, after its rotation.
struct StreamInfo {
    qint64 width = 0;
    qint64 height = 0;
    bool vertical = false;

    bool operator==(const StreamInfo&) const = default;
};

// What probeDuration and probeVideoStream answer, from one run of ffprobe.
struct DurationAndStream {
    double duration = 0;
    std::optional<StreamInfo> stream;

    bool operator==(const DurationAndStream&) const = default;
};

// Container duration, "creation_time" and "encoder" tags.
QCoro::Task<FormatInfo> probeFormat(QString ffprobe, QString path, CancelToken cancel = {});
// Shown width, height and whether the picture is taller than wide; nothing when unknown.
QCoro::Task<std::optional<StreamInfo>> probeVideoStream(QString ffprobe, QString path, CancelToken cancel = {});
// The container's overall bit rate in bits per second as ffprobe writes it (any real, infinity included).
QCoro::Task<std::optional<double>> probeBitRate(QString ffprobe, QString path, CancelToken cancel = {});
// Seconds, or 0 when unknown.
QCoro::Task<double> probeDuration(QString ffprobe, QString path, CancelToken cancel = {});
// probeDuration and probeVideoStream in one run: each tool run costs a start of ffprobe, which on a busy machine
// is most of a probe's time.
QCoro::Task<DurationAndStream> probeDurationAndStream(QString ffprobe, QString path, CancelToken cancel = {});
// The first video stream's own duration in seconds, or 0 when there is none or it is unknown: a sound track as long
// as asked cannot hide a picture that ends early, as it does in the container's duration.
QCoro::Task<double> probeVideoDuration(QString ffprobe, QString path, CancelToken cancel = {});
// The first video stream's frame rate as ffprobe writes it ("30000/1001"), or "30" when unknown.
QCoro::Task<QString> probeFrameRate(QString ffprobe, QString path, CancelToken cancel = {});

// The readers of ffprobe's standard output behind the probes.
FormatInfo readFormat(const QByteArray& json);
std::optional<StreamInfo> readVideoStream(const QByteArray& csv);
// Sections named at the start of their lines ("csv=p=1"): "stream,…" as readVideoStream reads it, "format,…" the
// duration.
DurationAndStream readDurationAndStream(const QByteArray& csv);

// Reports the fraction done for an "out_time_ms=" line (microseconds over the total duration, at most 1.0);
// other lines and values that are not numbers report nothing. A duration of 0 reports 1.0, so callers that
// know no duration skip the reading.
void progressFraction(QStringView line, double duration, const std::function<void(double)>& report);

// The shared pieces of every progress reader: the number after "out_time_ms=" (ffmpeg writes microseconds
// under that key), and a fraction capped at 1.0, with infinity and NaN read as done and no lower bound.
std::optional<double> outTimeMicroseconds(QStringView line);
double capFraction(double fraction);

// The text after its first n characters; empty when it has no more than n.
QString suffix(QStringView text, qsizetype fromOffset);

} // namespace MediaProbe
