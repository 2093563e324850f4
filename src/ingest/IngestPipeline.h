#pragma once

#include "core/CancelToken.h"
#include "core/Error.h"
#include "media/FlightData.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class GeocodeClient;

// Turns one flight found on a card into a work folder the uploader can send: "flight.json" (the record),
// "proxy.mp4" (a small H.264 copy for playback) and "thumb.jpg" (one frame of the proxy). Stateless; it keeps
// nothing between runs and deletes nothing, not even after a failure.
namespace IngestPipeline {

enum class Step { telemetry, proxy, probe, geocode, thumbnail, write };

QString rawValue(Step step);
// None for a text that names no step.
std::optional<Step> stepFromRawValue(const QString& raw);

// A failed step: "<step>: <the underlying error's text>". Only telemetry, proxy and write ever fail a run.
class StepError : public Error {
public:
    StepError(Step step, std::exception_ptr underlying);

    Step step() const { return m_step; }
    std::exception_ptr underlying() const { return m_underlying; }
    // The underlying error's own text.
    QString underlyingMessage() const;

private:
    Step m_step;
    std::exception_ptr m_underlying;
};

struct Output {
    QString dir;     // the work folder, as it was given
    FlightData data; // exactly what "flight.json" holds
};

// Called with the proxy transcode's fraction done, 0…1, on the thread that awaits the run.
using ProgressCallback = std::function<void(double fraction)>;

// Runs the steps in order: tool check, work folder, telemetry, proxy, probe of the proxy, place name, the record
// written, thumbnail. `source` is an LRF, MP4 or MOV file; `srt` its subtitle telemetry, if any; `dir` the work
// folder (the Pending folder plus the flight's identifier). `geocoder` defaults to GeocodeClient::shared().
//
// Throws StepError, or Error when the work folder cannot be used (a last path component that is empty, "." or
// "..", or a folder that cannot be made). Cancelling the token terminates the running tool, which fails its step
// as a failed run of that tool would.
QCoro::Task<Output> run(QString source, std::optional<QString> srt, QString dir, bool geocode,
                        ProgressCallback progress = {}, CancelToken cancel = {}, GeocodeClient* geocoder = nullptr);

// Encodes the record and replaces the folder's "flight.json" with it in one move, off the calling thread.
// Throws Json::EncodeError (nothing is written) or Error when the file cannot be written.
QCoro::Task<void> writeFlightJSON(FlightData data, QString dir);

// The command lines of the proxy and the thumbnail, as ffmpeg gets them. With a `thumbnail` path, a full video's
// proxy run also writes there the frame and size the thumbnail command would take from the proxy.
QStringList proxyArguments(const QString& source, const QString& proxy, bool fullVideo, bool withProgress,
                           const QString& thumbnail = {});
QStringList thumbnailArguments(const QString& proxy, const QString& thumbnail);

// Whether the file is a full-size video (MP4 or MOV, any letter case) rather than a low-resolution LRF file.
bool isFullVideo(const QString& source);

} // namespace IngestPipeline
