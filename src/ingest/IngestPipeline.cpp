#include "ingest/IngestPipeline.h"

#include "core/ErrorText.h"
#include "core/Json.h"
#include "ingest/GeocodeClient.h"
#include "ingest/IngestLog.h"
#include "media/CutEngine.h"
#include "media/ExifToolRunner.h"
#include "media/MediaProbe.h"
#include "media/ProcessRunner.h"
#include "media/TelemetryParser.h"
#include "media/ToolLocator.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace IngestPipeline {
namespace {

const QString kFlightFile = u"flight.json"_s;
const QString kProxyFile = u"proxy.mp4"_s;
const QString kThumbFile = u"thumb.jpg"_s;
// The thumbnail a full video's proxy run draws, until the record is written.
const QString kDrawnThumbFile = u"thumb.drawn.jpg"_s;
const QString kProxyScale = u"scale=if(gt(iw\\,ih)\\,-2\\,720):if(gt(iw\\,ih)\\,720\\,-2)"_s;
const QString kThumbScale = u"scale=480:-1"_s;

struct Tools {
    QString ffmpeg;
    QString ffprobe;
    ToolLocator::ExifTool exiftool;
};

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

// Not a coroutine, so the work's closure is built outside any coroutine frame.
template <typename Work> auto startOffThread(Work work)
{
    using T = std::invoke_result_t<Work>;
    return QtConcurrent::run([work = std::move(work)]() {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// Runs blocking work (file reading, parsing, encoding) on the shared pool and passes its error on.
template <typename Work> QCoro::Task<std::invoke_result_t<Work>> offThread(Work work)
{
    auto future = startOffThread(std::move(work));
    auto outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

std::optional<Tools> locateTools()
{
    const auto ffmpeg = ToolLocator::find(u"ffmpeg"_s, u"ALTIVARDEN_FFMPEG"_s);
    const auto ffprobe = ToolLocator::find(u"ffprobe"_s, u"ALTIVARDEN_FFPROBE"_s);
    const auto exiftool = ToolLocator::exiftool();
    if (!ffmpeg || !ffprobe || !exiftool)
        return std::nullopt;
    return Tools{*ffmpeg, *ffprobe, *exiftool};
}

// A reused folder must not keep a record or thumbnail of an earlier run: beside a proxy cut off by a failure
// they would pass for a finished flight.
void prepareWorkFolder(const QString& dir)
{
    const QString name = QFileInfo(dir).fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        throw Error(u"“%1” cannot name a work folder; nothing was processed."_s.arg(name));
    if (!QDir().mkpath(dir))
        throw Error(u"Could not create the work folder “%1”."_s.arg(QDir::toNativeSeparators(dir)));
    for (const QString& stale : {kFlightFile, kThumbFile, kDrawnThumbFile}) {
        QFile file(QDir(dir).filePath(stale));
        if (file.exists() && !file.remove())
            throw Error(u"Could not remove the earlier “%1” from “%2”: %3"_s.arg(stale, QDir::toNativeSeparators(dir),
                                                                                 file.errorString()));
    }
}

FlightData tracklessRecord(const MediaProbe::FormatInfo& info, const QString& sourceName)
{
    FlightData data;
    const QString encoder = info.encoder.value_or(QString()).trimmed();
    data.meta.model = encoder.isEmpty() ? u"DJI"_s : encoder;
    data.meta.duration = info.duration.value_or(0);
    data.meta.source = sourceName;
    data.meta.created = info.creationTime;
    return data;
}

// Step 4: the parsed record, or the track-less one for a full video whose telemetry cannot be read.
QCoro::Task<FlightData> readTelemetry(Tools tools, QString source, std::optional<QString> srt, bool fullVideo,
                                      CancelToken cancel)
{
    const QString sourceName = QFileInfo(source).fileName();
    std::optional<MediaProbe::FormatInfo> format;
    try {
        if (srt) {
            // The probe first: the parser takes its model and length, and reads the file in the same step.
            format = co_await MediaProbe::probeFormat(tools.ffprobe, source);
            const MediaProbe::FormatInfo hints = *format;
            const QString srtPath = *srt;
            // Named closures only: GCC 12 mishandles init-captures inside a co_await expression.
            auto parse = [srtPath, hints, sourceName] {
                return TelemetryParser::parseSRTFile(srtPath, hints.encoder, hints.duration, sourceName);
            };
            co_return co_await offThread(std::move(parse));
        }
        QByteArray json = co_await ExifToolRunner::readMetadata(tools.exiftool, source, cancel);
        auto parse = [json = std::move(json), sourceName] {
            return TelemetryParser::parseExifToolJSON(json, sourceName);
        };
        co_return co_await offThread(std::move(parse));
    } catch (const TelemetryError&) {
        if (!fullVideo)
            throw StepError(Step::telemetry, std::current_exception());
    } catch (...) {
        throw StepError(Step::telemetry, std::current_exception());
    }
    if (!format)
        format = co_await MediaProbe::probeFormat(tools.ffprobe, source);
    co_return tracklessRecord(*format, sourceName);
}

// Step 5. A run that ended with a non-zero status (cancelled ones included) fails the step.
QCoro::Task<void> makeProxy(QString ffmpeg, QStringList arguments, ProcessRunner::LineCallback onLine,
                            CancelToken cancel)
{
    ProcessResult result;
    try {
        result = co_await ProcessRunner::run(ffmpeg, arguments, std::move(onLine), cancel);
    } catch (...) {
        throw StepError(Step::proxy, std::current_exception());
    }
    if (result.status != 0) {
        const ProcessError error(QFileInfo(ffmpeg).fileName(), result.status, result.errorOutput);
        throw StepError(Step::proxy, std::make_exception_ptr(error));
    }
}

// ffmpeg reads a file cut off on the card (its index whole at the front) to where it ends and exits 0. A
// proxy far shorter than the source or its track is such a file, not a flight to add.
void checkProxyLength(double made, double expected)
{
    if (expected <= 0 || made >= expected * 0.9)
        return;
    const Error shortened(u"the video ends after %1 s of %2 s — the file may be cut short"_s.arg(
        QString::number(made, 'f', 1), QString::number(expected, 'f', 1)));
    throw StepError(Step::proxy, std::make_exception_ptr(shortened));
}

// Step 9: a thumbnail that cannot be made is left out. A full video's proxy run has already drawn it beside the
// proxy, where it waits under another name so that the folder still fills in the order the record promises.
QCoro::Task<void> makeThumbnail(QString ffmpeg, QString dir, bool drawnWithProxy, CancelToken cancel)
{
    const QDir folder(dir);
    const QString thumbnail = folder.filePath(kThumbFile);
    if (drawnWithProxy) {
        const QString drawn = folder.filePath(kDrawnThumbFile);
        QFile::remove(thumbnail);
        if (QFileInfo::exists(drawn) && !QFile::rename(drawn, thumbnail))
            qCWarning(ingestLog).noquote() << "makeThumbnail could not rename" << drawn;
        co_return;
    }
    const QStringList arguments = thumbnailArguments(folder.filePath(kProxyFile), thumbnail);
    try {
        co_await ProcessRunner::run(ffmpeg, arguments, {}, cancel);
    } catch (const std::exception& e) {
        qCWarning(ingestLog).noquote() << "makeThumbnail failed:" << describe(e);
    }
}

// A run that ends early takes the thumbnail its proxy run drew with it; the finished run has renamed it already.
struct DrawnThumbnailCleanup {
    QString path;
    ~DrawnThumbnailCleanup()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

void writeRecord(const FlightData& data, const QString& dir)
{
    const QByteArray bytes = data.encode();
    QSaveFile file(QDir(dir).filePath(kFlightFile));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(u"Could not write “%1”: %2"_s.arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

} // namespace

QString rawValue(Step step)
{
    switch (step) {
    case Step::telemetry:
        return u"telemetry"_s;
    case Step::proxy:
        return u"proxy"_s;
    case Step::probe:
        return u"probe"_s;
    case Step::geocode:
        return u"geocode"_s;
    case Step::thumbnail:
        return u"thumbnail"_s;
    case Step::write:
        return u"write"_s;
    }
    return {};
}

std::optional<Step> stepFromRawValue(const QString& raw)
{
    for (Step step : {Step::telemetry, Step::proxy, Step::probe, Step::geocode, Step::thumbnail, Step::write}) {
        if (rawValue(step) == raw)
            return step;
    }
    return std::nullopt;
}

StepError::StepError(Step step, std::exception_ptr underlying)
    : Error(rawValue(step) + u": "_s + describe(underlying, u"unknown error"_s)), m_step(step),
      m_underlying(std::move(underlying))
{
}

QString StepError::underlyingMessage() const
{
    return describe(m_underlying, u"unknown error"_s);
}

bool isFullVideo(const QString& source)
{
    const QString extension = QFileInfo(source).suffix().toLower();
    return extension == u"mp4" || extension == u"mov";
}

QStringList proxyArguments(const QString& source, const QString& proxy, bool fullVideo, bool withProgress,
                           const QString& thumbnail)
{
    QStringList args{u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, source};
    if (fullVideo)
        args << u"-map"_s << u"0:v:0"_s << u"-vf"_s << kProxyScale << u"-c:v"_s << CutEngine::videoEncoder()
             << u"-pix_fmt"_s << u"yuv420p"_s << u"-b:v"_s << u"4M"_s;
    else
        args << u"-map"_s << u"0:0"_s << u"-c:v"_s << u"copy"_s;
    args << u"-an"_s << u"-movflags"_s << u"+faststart"_s;
    if (withProgress)
        args << u"-progress"_s << u"pipe:1"_s << u"-nostats"_s;
    args << proxy;
    // The frame the thumbnail command would seek to in the proxy (the first at 2 s or later), scaled as the proxy
    // is and then as the thumbnail is. The trims come first and end this output's filters after that frame, so the
    // decoded pictures are neither scaled nor kept twice.
    if (fullVideo && !thumbnail.isEmpty())
        args << u"-map"_s << u"0:v:0"_s << u"-vf"_s
             << u"trim=start=2,trim=end_frame=1,%1,%2"_s.arg(kProxyScale, kThumbScale) << u"-frames:v"_s << u"1"_s
             << thumbnail;
    return args;
}

QStringList thumbnailArguments(const QString& proxy, const QString& thumbnail)
{
    return {u"-v"_s, u"error"_s,     u"-y"_s, u"-ss"_s, u"2.0"_s,    u"-i"_s,
            proxy,   u"-frames:v"_s, u"1"_s,  u"-vf"_s, kThumbScale, thumbnail};
}

QCoro::Task<void> writeFlightJSON(FlightData data, QString dir)
{
    auto write = [data = std::move(data), dir = std::move(dir)] {
        writeRecord(data, dir);
        return true;
    };
    co_await offThread(std::move(write));
}

QCoro::Task<Output> run(QString source, std::optional<QString> srt, QString dir, bool geocode,
                        ProgressCallback progress, CancelToken cancel, GeocodeClient* geocoder)
{
    const std::optional<Tools> tools = locateTools();
    if (!tools) {
        const ProcessError missing(u"tools"_s, -1, u"ffmpeg/ffprobe/exiftool not found"_s);
        throw StepError(Step::telemetry, std::make_exception_ptr(missing));
    }
    const bool fullVideo = isFullVideo(source);
    prepareWorkFolder(dir);
    const QDir folder(dir);

    FlightData data = co_await readTelemetry(*tools, source, srt, fullVideo, cancel);
    // A reader can turn absurd input into an infinite value; find out before the long transcode.
    try {
        auto encode = [data] { return data.encode().size(); };
        co_await offThread(std::move(encode));
    } catch (...) {
        throw StepError(Step::write, std::current_exception());
    }

    const double duration = data.meta.duration;
    const bool withProgress = progress && duration > 0;
    ProcessRunner::LineCallback onLine;
    if (withProgress) {
        // With B-frames ffmpeg's first output times can lie just below zero; the callback promises 0…1.
        const auto report = [progress](double fraction) { progress(std::max(fraction, 0.0)); };
        onLine = [duration, report](const QString& line) { MediaProbe::progressFraction(line, duration, report); };
    }
    const QString proxy = folder.filePath(kProxyFile);
    // A full video is decoded for its proxy anyway; drawing the thumbnail in the same run spares starting ffmpeg
    // again and decoding the proxy. A copied low-resolution proxy decodes nothing, so its thumbnail stays a run of
    // its own.
    const QString drawn = fullVideo ? folder.filePath(kDrawnThumbFile) : QString();
    const DrawnThumbnailCleanup cleanup{drawn};
    co_await makeProxy(tools->ffmpeg, proxyArguments(source, proxy, fullVideo, withProgress, drawn), std::move(onLine),
                       cancel);

    // The proxy's length and picture in one probe.
    const MediaProbe::DurationAndStream made =
        co_await MediaProbe::probeDurationAndStream(tools->ffprobe, proxy, cancel);
    checkProxyLength(made.duration, duration);
    data.meta.video = std::nullopt;
    if (made.stream)
        data.meta.video = FlightVideo{made.stream->width, made.stream->height, made.stream->vertical};

    if (geocode && !data.track.isEmpty()) {
        GeocodeClient& places = geocoder ? *geocoder : GeocodeClient::shared();
        const double lat = data.track.first().lat;
        const double lon = data.track.first().lon;
        data.meta.place = co_await places.place(lat, lon, cancel);
    }

    try {
        co_await writeFlightJSON(data, dir);
    } catch (...) {
        throw StepError(Step::write, std::current_exception());
    }

    co_await makeThumbnail(tools->ffmpeg, dir, fullVideo, cancel);
    co_return Output{dir, std::move(data)};
}

} // namespace IngestPipeline
