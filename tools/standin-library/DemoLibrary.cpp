/*
 * Builds a complete demo library folder, a pretend memory card and a set of full-length original
 * recordings from the fixed tables of flights, card recordings and music beds below. Each public
 * entry point hands a filling step to madeWhole, which lets one maker at a time work through a
 * lock file, builds under a ".partial" name and moves the result into place only when the step
 * succeeded. Pictures and sound come from single ffmpeg runs built from lavfi sources. Telemetry,
 * moments, clips, the story, its render and a share entry come from the library's own modules.
 * Options carry the progress callback, the time scale that shortens recordings and the stop flag
 * checked along the way.
 */
#include "DemoLibrary.h"

#include "DemoTelemetry.h"
#include "FlightAnalysis.h"
#include "LibraryFolder.h"
#include "RenderQueue.h"
#include "RenderRoutes.h"
#include "StoryRoutes.h"
#include "StoryVideo.h"
#include "ToolRun.h"
#include "library/FlightRecords.h"
#include "library/StoryRecords.h"
#include "core/WireRecord.h"
#include "media/TelemetryParser.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace DemoLibrary {

namespace {

// One demo flight: take-off point and ground height, the clock stamp and counter that form its id
// and source name, and its full length in seconds. It also holds the model, orientation, whether a
// reduced proxy is made, the spiral's radius, cruise height, heading and turns, a hue shift for
// its picture, whether it is listed as a sample, and up to two labelled pilot clips, where a null
// label makes no clip.
struct DemoFlight {
    const char* place;
    double lat, lon, ground;
    const char* stamp; // the camera's clock, yyyyMMddHHmmss
    int counter;
    double seconds;
    const char* model;
    bool vertical;
    bool p480;
    double radius, cruise, heading, turns;
    int hue;
    bool sample;
    const char* firstClip;
    const char* secondClip;
};

// Newest first, as the library lists them.
const DemoFlight demoFlights[] = {
    {"Monument Valley, Utah, United States", 36.9800, -110.1000, 1700, "20241005072000", 8, 300, "DJI Air 3", false,
     false, 420, 120, 90, 1.5, 40, false, "Mittens at sunrise", "Long shadows"},
    {"Cliffs of Moher, Ireland", 52.9719, -9.4265, 185, "20240902193845", 3, 170, "DJI Mini 4 Pro", false, false, 220,
     70, 330, 0.75, 300, false, "Along the cliff edge", nullptr},
    {"Oia, Santorini, Greece", 36.4618, 25.3753, 120, "20240811200530", 41, 220, "DJI Mavic 3 Pro", false, true, 300,
     95, 250, 1.0, 100, true, "Sunset over the caldera", "Blue domes"},
    {"Reine, Lofoten, Norway", 67.9322, 13.0895, 6, "20240721221403", 27, 260, "DJI Air 3", true, false, 350, 110, 300,
     1.25, 200, true, "Midnight sun over the fjord", "Fishing huts"},
    {"Bled, Slovenia", 46.3625, 14.0936, 475, "20240615064210", 12, 200, "DJI Mini 4 Pro", false, true, 260, 90, 200,
     1.0, 0, false, "Island church", "Castle on the cliff"},
};

// One recording on the pretend card: take-off point, ground height, the clock stamp and counter
// for its file name, its length, the heading of its short flight, and the model written into its
// tags.
struct CardRecording {
    double lat, lon, ground;
    const char* stamp;
    int counter;
    double seconds;
    double heading;
    const char* model; // what the drone writes as the file's encoder and model
};

const CardRecording cardRecordings[] = {
    {46.5985, 11.7230, 2450, "20240914181502", 31, 40, 120, "DJI Mini 4 Pro"},
    {46.5975, 11.7262, 2440, "20240914183310", 32, 30, 210, "DJI Mini 4 Pro"},
    {38.9543, -120.1007, 1900, "20241002080145", 7, 35, 20, "DJI Air 3"},
};

struct MusicBed {
    const char* path;
    double root; // Hz
};

// Paths are relative to the library's music folder; any subfolder in a path is created before
// ffmpeg writes there. The root is the lowest note of the chord the bed plays.
const MusicBed musicBeds[] = {{"Daybreak.m4a", 220}, {"Tailwind.m4a", 261.63}, {"ambient/Drift.m4a", 174.61}};

QDateTime cameraTime(const char* stamp)
{
    return QDateTime::fromString(QString::fromLatin1(stamp), u"yyyyMMddHHmmss"_s);
}

QString flightId(const DemoFlight& spec)
{
    // The stamp's date and time parts are joined by underscores and the counter is padded to four
    // digits, so counter 12 ends the id in "_0012".
    return u"%1_%2"_s.arg(cameraTime(spec.stamp).toString(u"yyyyMMdd_HHmmss"_s)).arg(spec.counter, 4, 10, QChar(u'0'));
}

QStringList h264(const QString& out)
{
    // Output options shared by every video made here: the fastest x264 preset with a high CRF for
    // small files, yuv420p for wide playback, and faststart to put the index at the front. The
    // path comes last because ffmpeg applies the preceding options to the next output.
    return {u"-c:v"_s,     u"libx264"_s, u"-preset"_s,   u"ultrafast"_s,  u"-crf"_s, u"34"_s,
            u"-pix_fmt"_s, u"yuv420p"_s, u"-movflags"_s, u"+faststart"_s, out};
}

QString ffmpeg(const Options& options, const QStringList& args)
{
    QString error;
    // Logs errors only, never reads stdin and overwrites existing outputs. An empty return means
    // success; otherwise it returns the tool's error text. The stop flag is passed on so the run
    // can be cut short.
    return ToolRun::run(ToolRun::ffmpeg(), QStringList{u"-v"_s, u"error"_s, u"-nostdin"_s, u"-y"_s} + args, &error,
                        options.stop)
               ? QString()
               : error;
}

// A moving test picture.
QStringList pictureSource(int width, int height, int rate, double seconds)
{
    // Input options for a lavfi test pattern of the given size and rate, limited to `seconds` at
    // millisecond precision. Callers concatenate several of these, and the order of concatenation
    // sets each input's index.
    return {u"-f"_s, u"lavfi"_s,
            u"-t"_s, QString::number(seconds, 'f', 3),
            u"-i"_s, u"testsrc2=size=%1x%2:rate=%3"_s.arg(width).arg(height).arg(rate)};
}

// A single frame to extract: its time within the flight in seconds and the JPEG path it goes to.
struct Still {
    double at;
    QString path;
};

// Everything a flight's folder holds in pictures, made in one run: ffmpeg's start-up costs more than the work.
QString flightMedia(const Options& options, const QString& dir, int width, int height, double seconds, int hue,
                    bool reduced, const QList<Still>& stills)
{
    // One split branch feeds the proxy, one feeds the reduced proxy when asked, and one feeds each
    // still. With a reduced proxy and three stills, split=5 labels [v0]..[v4]: [v1] feeds the
    // reduced copy and the stills take [v2]..[v4].
    const qsizetype branches = 1 + (reduced ? 1 : 0) + stills.size();
    QString graph = u"[0:v]hue=h=%1:s=1.2,split=%2"_s.arg(hue).arg(branches);
    for (qsizetype i = 0; i < branches; ++i)
        graph += u"[v%1]"_s.arg(i);
    QStringList outputs{u"-map"_s, u"[v0]"_s};
    outputs += h264(dir + u"/proxy.mp4"_s);
    qsizetype next = 1;
    if (reduced) {
        // The reduced copy is 320 wide for landscape or 180 wide for portrait; -2 keeps the height
        // in proportion and even.
        graph += u";[v1]scale=%1:-2[r]"_s.arg(width > height ? 320 : 180);
        outputs << u"-map"_s << u"[r]"_s;
        outputs += h264(dir + u"/proxy_480.mp4"_s);
        next = 2;
    }
    for (const Still& still : stills) {
        // Each still cuts its branch at its time, resets timestamps so the first kept frame is at
        // zero, and scales it to 320 wide. The still's output label reuses the branch number.
        graph += u";[v%1]trim=start=%2,setpts=PTS-STARTPTS,scale=320:-2[s%1]"_s.arg(next).arg(still.at, 0, 'f', 2);
        outputs << u"-map"_s << u"[s%1]"_s.arg(next) << u"-frames:v"_s << u"1"_s << u"-q:v"_s << u"5"_s << still.path;
        ++next;
    }
    return ffmpeg(options,
                  pictureSource(width, height, 10, seconds) + QStringList{u"-filter_complex"_s, graph} + outputs);
}

void say(const Options& options, const QString& line)
{
    if (options.say)
        options.say(line);
}

double scaled(const Options& options, double seconds)
{
    // No recording gets shorter than 4 seconds: 300 s at a time scale of 0.01 would give 3 s and
    // becomes 4.
    return std::max(4.0, seconds * options.timeScale);
}

bool stopped(const Options& options)
{
    // Without a stop flag, nothing ever counts as stopped.
    return options.stop && options.stop->load();
}

// An exclusive hold of `<target>.lock` for as long as it lives; the system lets go of it when the process
// ends, however it ends. The holder removes the file when it is done, so that nothing is left beside the
// folder; a waiter that then gets the removed file's lock opens the path again.
class MakerLock {
public:
    // The lock file sits beside the target, so the target's parent is made first. A failed open
    // leaves m_fd at -1, which usable() reports.
    explicit MakerLock(const QString& target) : m_path(QFile::encodeName(target + u".lock"_s))
    {
        QDir().mkpath(QFileInfo(target).path());
        open();
    }
    ~MakerLock()
    {
        if (m_held)
            ::unlink(m_path.constData()); // still held: no one else can have taken this file's lock meanwhile
        if (m_fd >= 0)
            ::close(m_fd); // lets go of the lock
    }
    MakerLock(const MakerLock&) = delete;
    MakerLock& operator=(const MakerLock&) = delete;

    bool tryTake()
    {
        // Non-blocking: returns false at once while another process holds the lock.
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        struct stat held {};
        struct stat named {};
        // The inode and device of the open descriptor are compared with the file the path names
        // now. If an earlier holder unlinked the file after this object opened it, this lock sits
        // on an orphan, and another maker could lock a new file at the same path.
        if (::fstat(m_fd, &held) == 0 && ::stat(m_path.constData(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return m_held = true;
        ::close(m_fd); // the lock of a file its maker has removed
        // Reopening creates or opens the file the path now names, so the next attempt contends on
        // the same file as other makers.
        open();
        return false;
    }
    bool usable() const { return m_fd >= 0; }

private:
    void open() { m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }

    QByteArray m_path;
    int m_fd = -1;
    bool m_held = false;
};

// Makes the folder under a temporary name and moves it to `target` once `make` succeeded.
QString madeWhole(const QString& target, const Options& options, const std::function<QString(const QString&)>& make)
{
    // A target with anything in it is refused before any lock is taken.
    if (!isEmptyFolder(target))
        return u"%1 is not empty."_s.arg(target);
    MakerLock lock(target);
    if (!lock.usable())
        return u"%1 could not be locked."_s.arg(target);
    if (!lock.tryTake()) {
        say(options, u"Another stand-in is making %1; waiting for it …"_s.arg(target));
        // Polls every 200 ms until the lock is held or the stop flag is set. A stop returns
        // "stopped" without touching the target.
        while (!lock.tryTake()) {
            if (stopped(options))
                return u"stopped"_s;
            QThread::msleep(200);
        }
        // After the wait, a target that now has content was finished by the other maker, and that
        // counts as success.
        if (!isEmptyFolder(target)) {
            say(options, u"%1 was made by the other one."_s.arg(target));
            return {};
        }
    }
    // Only a maker that holds the lock gets here, so a partial folder is a dead one's leftover.
    const QString partial = target + u".partial"_s;
    QDir(partial).removeRecursively();
    if (!QDir().mkpath(partial))
        return u"%1 could not be made."_s.arg(partial);
    QString error = make(partial);
    // A step that returned no error but saw the stop flag still counts as failed, so nothing
    // stopped half-way is moved into place.
    if (error.isEmpty() && stopped(options))
        error = u"stopped"_s;
    if (!error.isEmpty()) {
        QDir(partial).removeRecursively();
        return error;
    }
    // rmdir only removes an empty folder, so this clears the empty target out of the way before
    // the replace.
    QDir().rmdir(target);
    if (!LibraryFolder::replace(partial, target)) {
        QDir(partial).removeRecursively();
        return u"%1 could not be moved into place."_s.arg(target);
    }
    return {};
}

// The recording a flight was made from, as its record names it.
QString sourceName(const DemoFlight& spec)
{
    // Built from the raw stamp and the four-digit counter (counter 3 becomes 0003). writeOriginals
    // names its files the same way, so each record's source matches an original.
    return u"DJI_%1_%2_D.MP4"_s.arg(QString::fromLatin1(spec.stamp)).arg(spec.counter, 4, 10, QChar(u'0'));
}

// One flight: record, moments, the pilot's clips and the suggestions, then proxies and pictures. Adds one of
// its clips to `picks`, the items of the demo story.
QString makeFlight(LibraryFolder& folder, const DemoFlight& spec, const Options& options, QList<ReelItem>* picks)
{
    const QDateTime start = cameraTime(spec.stamp);
    const QString id = flightId(spec);
    const QString source = sourceName(spec);
    const QString dir = folder.flightDir(id);
    QDir().mkpath(dir + u"/clips"_s);
    // duration is the possibly shortened length, and every time below is measured in it
    // (telemetry, clips, stills). spec.seconds stays the full length.
    const double duration = scaled(options, spec.seconds);
    say(options, u"  %1 (%2 s)"_s.arg(QString::fromUtf8(spec.place)).arg(duration, 0, 'f', 0));
    // Proxies are 480×270 or 270×480, while the record's video entry claims four times that:
    // 1920×1080 or 1080×1920.
    const int width = spec.vertical ? 270 : 480;
    const int height = spec.vertical ? 480 : 270;

    DemoTelemetry::Plan plan;
    plan.lat = spec.lat;
    plan.lon = spec.lon;
    plan.groundAlt = spec.ground;
    plan.duration = duration;
    // Scaling the radius by the length ratio keeps the ground speed. For example, Bled's 200 s cut
    // to 20 s uses 26 m instead of 260 m.
    plan.radius = spec.radius * std::min(1.0, duration / spec.seconds); // shortened flights stay as fast
    plan.cruise = spec.cruise;
    plan.heading = spec.heading;
    plan.turns = spec.turns;
    // A seed from counter and hue makes each flight's jitter repeatable: counter 12 and hue 0 give
    // 95028.
    plan.seed = quint32(spec.counter * 7919 + spec.hue);
    // Samples are taken five times a second. The encoded bytes are both written as flight.json and
    // read back for analysis, so the file and the moments rest on the same data.
    FlightData record = TelemetryParser::buildFlightData(DemoTelemetry::fly(plan, 5), QString::fromUtf8(spec.model),
                                                         duration, source, false);
    record.meta.place = QString::fromUtf8(spec.place);
    record.meta.created = start.toString(u"yyyy-MM-dd'T'HH:mm:ss'.000000Z'"_s);
    record.meta.video = FlightVideo{width * 4, height * 4, spec.vertical};
    const QByteArray recordBytes = record.encode();
    LibraryFolder::writeFile(dir + u"/flight.json"_s, recordBytes);

    const FlightAnalysis::Result found = FlightAnalysis::analyse(FlightAnalysis::readTrack(recordBytes), duration);
    LibraryFolder::writeObject(dir + u"/moments.json"_s, {{"moments"_L1, Wire::toArray(found.moments)}});

    QList<Clip> clips;
    // Pilot clips last 8% of the flight, at most 8 s, rounded to tenths. At 200 s the first runs
    // from 50.0 to 58.0 and the second from 124.0 to 132.0.
    const double length = std::min(8.0, duration * 0.08);
    const auto mark = [&](const char* label, double at) {
        if (label)
            clips.append(Clip{u"c%1"_s.arg(clips.size() + 1),
                              std::round(duration * at * 10) / 10,
                              std::round((duration * at + length) * 10) / 10,
                              QString::fromUtf8(label),
                              {},
                              {}});
    };
    mark(spec.firstClip, 0.25);
    mark(spec.secondClip, 0.62);
    clips += found.suggestions;
    QJsonArray clipList;
    // The thumbnail is taken a third of the way in, and each clip's picture at the clip's
    // midpoint. All of them go into the same ffmpeg run as the proxies.
    QList<Still> stills{{duration / 3, dir + u"/thumb.jpg"_s}};
    for (const Clip& clip : clips) {
        clipList.append(Wire::toJson(clip));
        stills.append({(clip.start + clip.end) / 2, dir + u"/clips/%1.jpg"_s.arg(clip.id)});
    }
    LibraryFolder::writeObject(dir + u"/clips.json"_s, {{"clips"_L1, clipList}, {"dismissed"_L1, QJsonArray()}});
    if (QString error = flightMedia(options, dir, width, height, duration, spec.hue, spec.p480, stills);
        !error.isEmpty())
        return error;

    // The story alternates between the pilot's clips and the library's suggestions.
    for (const Clip& clip : clips) {
        // While an even number of picks exists, a pilot clip is wanted; while the count is odd, a
        // suggestion is wanted. Clips without the flag count as pilot clips. A flight with no clip
        // of the wanted kind adds nothing, and the next flight looks for the same kind.
        if (clip.isAuto.value_or(false) == (picks->size() % 2 == 1)) {
            picks->append(ReelItem(id, clip.id, clip.start, clip.end, clip.label));
            break;
        }
    }
    return {};
}

} // namespace

bool isEmptyFolder(const QString& path)
{
    const QDir dir(path);
    // A path that does not exist counts as empty; hidden entries count as content.
    return !dir.exists() || dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QString fill(const QString& root, const Options& options)
{
    say(options, u"Making the demo library in %1 …"_s.arg(root));
    // Everything is written into `partial`; only a fully made folder becomes root.
    return madeWhole(root, options, [&](const QString& partial) -> QString {
        LibraryFolder folder(partial);
        // A chord per bed that swells on every beat at 120 bpm; all beds in one run.
        QStringList args;
        QStringList outputs;
        int input = 0;
        for (const MusicBed& bed : musicBeds) {
            const QString path = folder.musicDir() + u'/' + QString::fromLatin1(bed.path);
            QDir().mkpath(QFileInfo(path).path());
            // Three tones at the root, a major third (×1.25) and a fifth (×1.5), weighted 0.5, 0.3
            // and 0.2. The sin(4πt) factor swells between 0.1 and 1.0 twice a second, which is 120
            // beats a minute, and the whole is scaled by 0.4. A 220 Hz bed plays 220, 275 and 330
            // Hz.
            const QString tone =
                u"(0.5*sin(2*PI*%1*t)+0.3*sin(2*PI*%2*t)+0.2*sin(2*PI*%3*t))*(0.55+0.45*sin(4*PI*t))*0.4"_s
                    .arg(bed.root)
                    .arg(bed.root * 1.25)
                    .arg(bed.root * 1.5);
            args << u"-f"_s << u"lavfi"_s << u"-i"_s
                 << u"aevalsrc=%1:s=44100:d=%2"_s.arg(tone, QString::number(scaled(options, 60), 'f', 3));
            // Each bed's output maps from its own input index, so the first bed is encoded from
            // input 0.
            outputs << u"-map"_s << QString::number(input++) << u"-c:a"_s << u"aac"_s << u"-b:a"_s << u"64k"_s << path;
        }
        if (QString error = ffmpeg(options, args + outputs); !error.isEmpty())
            return error;

        QList<ReelItem> picks;
        QJsonArray samples;
        // Flights are made in table order, newest first, so the picks alternate in that order too.
        // The first flight that fails ends the whole fill with its error.
        for (const DemoFlight& spec : demoFlights) {
            if (QString error = makeFlight(folder, spec, options, &picks); !error.isEmpty())
                return error;
            if (spec.sample)
                samples.append(flightId(spec));
        }
        // The sample list holds the ids of the flights flagged as samples.
        folder.setState(u"samples"_s, samples);

        say(options, u"  a story and its video"_s);
        const std::optional<QJsonObject> created =
            StoryRoutes::create(folder, u"Summer from above"_s, Wire::toArray(picks));
        if (!created)
            return u"The demo story could not be written."_s;
        QJsonObject story = *created;
        story.insert("notes"_L1, u"Five places, one summer."_s);
        // The notes are added after create returned, so the story file is written again to include
        // them.
        LibraryFolder::writeObject(folder.projectFile(story.value("id"_L1).toString()), story);

        const QJsonObject settings{
            {"track"_L1, u"Daybreak.m4a"_s}, {"beatSync"_L1, u"bar"_s}, {"xfade"_L1, 0.2}, {"hud"_L1, false}};
        // The render uses the first music bed, beat sync by bar, a 0.2 crossfade and no HUD. The
        // video is made here and waited for, and then RenderQueue::finish runs before the output's
        // record supplies the id and duration for the single share entry.
        const RenderQueue::Output output = RenderRoutes::output(folder, story, RenderRoutes::pieces(folder, story),
                                                                u"Daybreak.m4a"_s, false, settings);
        if (QString error = StoryVideo::make(output.spec, options.stop); !error.isEmpty())
            return error;
        RenderQueue::finish(output);
        // Views and hearts are fixed counts, so share screens have numbers to show.
        folder.setState(u"shares"_s,
                        QJsonArray{QJsonObject{{"token"_L1, LibraryFolder::newId(u"s"_s)},
                                               {"projectId"_L1, story.value("id"_L1)},
                                               {"renderId"_L1, output.record.value("id"_L1)},
                                               {"title"_L1, u"Summer from above"_s},
                                               {"description"_L1, u"Five places, one summer — from the air."_s},
                                               {"duration"_L1, output.record.value("duration"_L1)},
                                               {"created"_L1, LibraryFolder::timestamp()},
                                               {"views"_L1, 12},
                                               {"hearts"_L1, 3}}});
        return {};
    });
}

QString writeCard(const QString& dir, const Options& options)
{
    say(options, u"Writing a pretend SD card to %1 …"_s.arg(dir));
    return madeWhole(dir, options, [&](const QString& partial) -> QString {
        // Each recording gets an .MP4 and an .SRT with the same base name in this folder.
        const QString media = partial + u"/DCIM/100MEDIA"_s;
        QDir().mkpath(media);
        QStringList inputs;
        QStringList outputs;
        int input = 0;
        for (const CardRecording& spec : cardRecordings) {
            const QDateTime start = cameraTime(spec.stamp);
            const QString name =
                u"DJI_%1_%2_D"_s.arg(QString::fromLatin1(spec.stamp)).arg(spec.counter, 4, 10, QChar(u'0'));
            const double duration = scaled(options, spec.seconds);
            say(options, u"  %1.MP4 (%2 s)"_s.arg(name).arg(duration, 0, 'f', 0));
            inputs += pictureSource(640, 360, 30, duration);
            // Each recording maps from its own input. It gets a hue shift from its counter (31
            // gives 1147) and a creation_time built from its clock stamp.
            outputs << u"-map"_s << u"%1:v"_s.arg(input++) << u"-vf"_s << u"hue=h=%1"_s.arg(spec.counter * 37)
                    << u"-metadata"_s << u"creation_time=%1"_s.arg(start.toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s));
            outputs += h264(media + u'/' + name + u".MP4"_s);

            DemoTelemetry::Plan plan;
            plan.lat = spec.lat;
            plan.lon = spec.lon;
            plan.groundAlt = spec.ground;
            plan.duration = duration;
            // Short hops: 120 m out, 60 m up, half a turn, ten samples a second. The radius
            // shrinks with the time scale as in makeFlight.
            plan.radius = 120 * std::min(1.0, duration / spec.seconds);
            plan.cruise = 60;
            plan.heading = spec.heading;
            plan.turns = 0.5;
            plan.seed = quint32(spec.counter);
            // The SRT is written before the ffmpeg run, so a failed write ends the step before any
            // video is encoded.
            const QString text = DemoTelemetry::srt(DemoTelemetry::fly(plan, 10), start);
            if (!LibraryFolder::writeFile(media + u'/' + name + u".SRT"_s, text.toUtf8()))
                return u"The subtitle file of %1 could not be written."_s.arg(name);
        }
        if (QString error = ffmpeg(options, inputs + outputs); !error.isEmpty())
            return error;
        // ffmpeg signs its files as their encoder; a drone's name its model there, and that is what an import
        // shows as the flight's drone.
        for (const CardRecording& spec : cardRecordings) {
            const QString name =
                u"DJI_%1_%2_D.MP4"_s.arg(QString::fromLatin1(spec.stamp)).arg(spec.counter, 4, 10, QChar(u'0'));
            QString error;
            // Tags are rewritten in place. A failure while the stop flag is set is reported as
            // "stopped" rather than as the tool's text.
            if (!ToolRun::exiftool({u"-q"_s, u"-overwrite_original"_s,
                                    u"-Encoder=%1"_s.arg(QString::fromLatin1(spec.model)), u"-UserData:Make=DJI"_s,
                                    u"-UserData:Model=%1"_s.arg(QString::fromLatin1(spec.model)), media + u'/' + name},
                                   &error, options.stop))
                return stopped(options) ? u"stopped"_s : u"%1 could not be tagged: %2"_s.arg(name, error);
        }
        return {};
    });
}

QStringList originalNames()
{
    QStringList names;
    // Same order as demoFlights, newest first.
    for (const DemoFlight& spec : demoFlights)
        names << sourceName(spec);
    return names;
}

QString writeOriginals(const QString& dir, const Options& options)
{
    say(options, u"Writing the demo flights' originals to %1 …"_s.arg(dir));
    return madeWhole(dir, options, [&](const QString& partial) -> QString {
        QStringList inputs;
        QStringList outputs;
        int input = 0;
        for (const DemoFlight& spec : demoFlights) {
            // The proxy's picture and colour, so a cut clip shows the flight it comes from; small, so the first
            // run stays short.
            const int width = spec.vertical ? 360 : 640;
            const int height = spec.vertical ? 640 : 360;
            inputs += pictureSource(width, height, 30, scaled(options, spec.seconds));
            // At 30 fps, -g 30 puts a keyframe every second. The hue and 1.2 saturation match the
            // proxy's filter.
            outputs << u"-map"_s << u"%1:v"_s.arg(input++) << u"-vf"_s << u"hue=h=%1:s=1.2"_s.arg(spec.hue) << u"-g"_s
                    << u"30"_s << u"-metadata"_s
                    << u"creation_time=%1"_s.arg(cameraTime(spec.stamp).toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s));
            outputs += h264(partial + u'/' + sourceName(spec));
        }
        // All originals come from one ffmpeg run; an empty text means every file was written.
        return ffmpeg(options, inputs + outputs);
    });
}

} // namespace DemoLibrary
