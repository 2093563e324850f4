/*
 * Runs external media tools as child processes and waits on them from the calling thread, without
 * an event loop. ffmpeg() and exiftool() take their tool from ToolLocator, and exiftool() and
 * videoLength() then start it through run(). run() polls the child so that a raised stop flag can
 * kill it. videoLength() reads ffprobe's JSON answer into a length in seconds and the duration of
 * one frame.
 */
#include "ToolRun.h"

#include "media/ToolLocator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace ToolRun {

// When the locator finds nothing, the bare name is left for the system's program search.
QString ffmpeg()
{
    return ToolLocator::ffmpeg().value_or(u"ffmpeg"_s);
}

bool exiftool(const QStringList& arguments, QString* error, const std::atomic<bool>* stop)
{
    const auto tool = ToolLocator::exiftool();
    if (!tool) {
        *error = u"exiftool was not found."_s;
        return false;
    }
    // A located library folder means the script runs through perl with that folder on its include
    // path; otherwise the script is started directly.
    if (tool->libDir)
        return run(u"perl"_s, QStringList{u"-I"_s, *tool->libDir, tool->script} + arguments, error, stop);
    return run(tool->script, arguments, error, stop);
}

bool run(const QString& program, const QStringList& arguments, QString* error, const std::atomic<bool>* stop,
         QByteArray* output)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    // The server keeps SIGINT and SIGTERM blocked for its signal thread; a child must take them again, and
    // must not outlive the server even when the server is killed.
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec. If the server died before prctl took effect, the
    // child has already been re-parented and the death signal would never come, so the getppid
    // check ends it instead.
    process.setChildProcessModifier([parent] {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        if (error)
            *error = u"%1 could not be started: %2"_s.arg(program, process.errorString());
        return false;
    }
    // The wait is split into 100 ms slices so a raised stop is noticed within about that long, and
    // standard output is collected as it arrives.
    while (!process.waitForFinished(100)) {
        if (output)
            *output += process.readAllStandardOutput();
        // waitForFinished also returns false once the child is no longer running, so without this
        // break the loop would never end.
        if (process.state() == QProcess::NotRunning)
            break;
        if (stop && stop->load()) {
            process.kill();
            // Waiting after kill reaps the child before the function returns.
            process.waitForFinished(-1);
            if (error)
                *error = u"stopped"_s;
            return false;
        }
    }
    if (output)
        *output += process.readAllStandardOutput();
    // A crash counts as failure even when its exit code reads 0.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error) {
        // Only the last 400 characters of standard error go into the message.
        const QString stderrText = QString::fromUtf8(process.readAllStandardError()).trimmed();
        *error = u"%1 exited with %2%3"_s.arg(program)
                     .arg(process.exitCode())
                     .arg(stderrText.isEmpty() ? QString() : u": "_s + stderrText.right(400));
    }
    return false;
}

namespace {

// A rate as ffprobe writes it ("30000/1001"); 0 when it does not read.
double rateOf(const QString& text)
{
    const QStringList parts = text.split(u'/');
    bool numeratorOk = false;
    // A bare number such as "25" has no denominator and counts as read. "30000/1001" gives about
    // 29.97, while "0/0" or text that does not parse gives 0.
    bool denominatorOk = parts.size() == 1;
    const double numerator = parts.value(0).toDouble(&numeratorOk);
    const double denominator = parts.size() == 2 ? parts.at(1).toDouble(&denominatorOk) : 1;
    return numeratorOk && denominatorOk && denominator > 0 && numerator > 0 ? numerator / denominator : 0;
}

} // namespace

std::optional<VideoLength> videoLength(const QString& path, QString* error, const std::atomic<bool>* stop)
{
    const auto ffprobe = ToolLocator::ffprobe();
    if (!ffprobe) {
        *error = u"ffprobe was not found."_s;
        return std::nullopt;
    }
    QByteArray output;
    if (!run(*ffprobe,
             {u"-v"_s, u"error"_s, u"-select_streams"_s, u"v:0"_s, u"-show_entries"_s,
              u"stream=duration,avg_frame_rate,r_frame_rate:format=duration"_s, u"-of"_s, u"json"_s, path},
             error, stop, &output))
        return std::nullopt;
    const QJsonObject answer = QJsonDocument::fromJson(output).object();
    const QJsonArray streams = answer.value("streams"_L1).toArray();
    if (streams.isEmpty()) {
        *error = u"it holds no video"_s;
        return std::nullopt;
    }
    const QJsonObject stream = streams.first().toObject();
    VideoLength length;
    bool known = false;
    for (const QJsonValue& value : {stream.value("duration"_L1), answer.value("format"_L1)["duration"_L1]}) {
        length.seconds = value.toString().toDouble(&known);
        if (known && length.seconds > 0)
            break;
    }
    if (!known || !(length.seconds > 0)) {
        *error = u"its length cannot be read"_s;
        return std::nullopt;
    }
    // avg_frame_rate is preferred and r_frame_rate is the fallback. At 25 fps frameSeconds is
    // 0.04, and it stays 0 when neither rate reads.
    for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
        if (const double rate = rateOf(stream.value(QLatin1StringView(key)).toString()); rate > 0) {
            length.frameSeconds = 1 / rate;
            break;
        }
    }
    return length;
}

} // namespace ToolRun
