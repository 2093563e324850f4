/*
 * Tests IngestPipeline::run, which turns a source video and an optional subtitle telemetry file
 * into a work folder holding flight.json, proxy.mp4 and thumb.jpg. It runs the real ffmpeg,
 * ffprobe and exiftool, and a GeocodeClient pointed at a scripted server that always answers Bled.
 * The fixture makes test videos in a temporary card folder, runs the pipeline into Pending/<id>
 * and counts place lookups. Helpers write telemetry text, swap tools through environment variables
 * that EnvGuard restores, log tool starts, probe streams and compare images. Failure cases check
 * the message prefix (telemetry:, proxy: or write:) and that no record, proxy or thumbnail is left
 * behind.
 */
#include "ingest/IngestPipeline.h"

#include "RunTask.h"
#include "ScriptedServer.h"
#include "VideoFixtures.h"
#include "ingest/GeocodeClient.h"
#include "media/ProcessRunner.h"
#include "media/TelemetryParser.h"
#include "media/ToolLocator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using ScriptedHttp::ScriptedServer;
using TestSupport::runTask;

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    // Restores every variable touched, then resets the ToolLocator places, which tests may have
    // changed through setPlaces.
    ~EnvGuard()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
        ToolLocator::resetPlaces();
    }

    void set(const char* name, const QString& value)
    {
        // Saves before changing, so the destructor can put back the value from before the test.
        save(name);
        qputenv(name, value.toLocal8Bit());
    }
    void unset(const char* name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    void save(const char* name)
    {
        // Only the first save of a name is kept. A variable set several times, as in the per-case
        // loop that swaps ffmpeg, is still restored to its value from before the test.
        if (!m_saved.count(name))
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    // nullopt means the variable was unset, so the destructor unsets it rather than setting it
    // empty.
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// A DJI subtitle file with one positioned cue per second, starting at Bled.
QByteArray srtText(int seconds, const std::function<QString(int)>& relAlt = {})
{
    QByteArray out;
    for (int i = 0; i < seconds; ++i) {
        // Cue i carries number i+1, runs from second i to second i+1, and has latitude 46.36 +
        // 0.0001·i with four decimals. For i = 2 that is cue 3, 00:00:02,000 --> 00:00:03,000,
        // latitude 46.3602. rel_alt comes from the callback or defaults to 10.0.
        const QString cue = u"%1\n00:00:%2,000 --> 00:00:%3,000\n<font size=\"28\">FrameCnt: %1\n"
                            u"[iso: 100] [latitude: %4] [longitude: 14.0900] [rel_alt: %5 abs_alt: 500.0]"
                            u"</font>\n\n"_s.arg(i + 1)
                                .arg(i, 2, 10, QChar(u'0'))
                                .arg(i + 1, 2, 10, QChar(u'0'))
                                .arg(46.36 + i * 0.0001, 0, 'f', 4)
                                .arg(relAlt ? relAlt(i) : u"10.0"_s);
        out += cue.toUtf8();
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A failed ASSERT here ends only this helper; the calling test goes on but is marked as
    // failed.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString exiftoolPath()
{
    // Searched on PATH; gives an empty string when the tool is absent.
    return QStandardPaths::findExecutable(u"exiftool"_s);
}

// "codec,width,height,type" for every stream of the file.
QStringList streams(const QString& path)
{
    // csv=p=0 prints one line per stream with no section name, for example "h264,video,1280,720".
    const QByteArray out = TestSupport::runTool(
        TestSupport::ffprobePath(), {u"-v"_s, u"error"_s, u"-show_entries"_s,
                                     u"stream=codec_name,width,height,codec_type"_s, u"-of"_s, u"csv=p=0"_s, path});
    return QString::fromUtf8(out).trimmed().split(u'\n', Qt::SkipEmptyParts);
}

// Processes whose command line mentions the text.
int processesMentioning(const QString& text)
{
    int count = 0;
    // Each numeric directory under /proc is a process. Other entries have no cmdline file, so the
    // open fails and they are skipped.
    QDirIterator it(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile cmdline(it.next() + u"/cmdline"_s);
        // cmdline holds the arguments separated by NUL bytes, so a plain byte search finds the
        // path inside any argument.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8()))
            ++count;
    }
    return count;
}

// Returns the Error's message if the task throws one, or nullopt if it finishes. Other exception
// types pass through to the test.
template <typename T> std::optional<QString> failure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task), 60s);
    } catch (const Error& e) {
        return e.message();
    }
    return std::nullopt;
}

class IngestPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(server.start());
        // Every reverse lookup gets the same answer, so any track with samples gets the place
        // "Bled, Upper Carniola".
        server.on(u"GET"_s, u"/reverse"_s,
                  ScriptedServer::Answer::json(R"({"place_id":1,"address":{"town":"Bled","state":"Upper Carniola"}})"));
        GeocodeClient::Options options;
        options.baseUrl = server.baseUrl();
        options.cacheFolder = m_dir.filePath(u"cache"_s);
        // No spacing between lookups, because this client uses the real clock and sleep.
        options.spacing = 0ms;
        geocoder = std::make_unique<GeocodeClient>(options);
        ASSERT_TRUE(QDir().mkpath(sources()));
    }

    QString sources() const { return m_dir.filePath(u"card"_s); }
    // Each identifier gets its own folder under Pending, so runs within one test do not share
    // outputs.
    QString workDir(const QString& id) const { return m_dir.filePath(u"Pending/"_s + id); }
    QString inWork(const QString& id, const QString& name) const { return workDir(id) + u'/' + name; }

    QString video(const QString& name, TestSupport::VideoSpec spec = {})
    {
        return TestSupport::makeVideo(sources(), name, spec);
    }

    IngestPipeline::Output run(const QString& source, std::optional<QString> srt, const QString& id,
                               bool geocode = true, IngestPipeline::ProgressCallback progress = {})
    {
        // Runs with an empty cancel token and the fixture's geocoder, and throws on failure.
        return runTask(IngestPipeline::run(source, srt, workDir(id), geocode, progress, {}, geocoder.get()), 60s);
    }

    int lookups() const { return int(server.requests(u"GET"_s, u"/reverse"_s).size()); }

    QTemporaryDir m_dir;
    ScriptedServer server;
    std::unique_ptr<GeocodeClient> geocoder;
};

TEST_F(IngestPipelineTest, VideoWithSubtitleTelemetryBecomesACompleteWorkFolder)
{
    TestSupport::VideoSpec spec;
    spec.width = 640;
    spec.height = 360;
    spec.duration = 4;
    spec.audio = true;
    const QString source = video(u"DJI_20240501123456_0001_D.MP4"_s, spec);
    ASSERT_FALSE(source.isEmpty());
    // The Encoder tag written here is what the pipeline reports as the model.
    TestSupport::runTool(exiftoolPath(), {u"-q"_s, u"-overwrite_original"_s, u"-Encoder=DJI Mini4Pro"_s, source});
    const QString srt = sources() + u"/DJI_20240501123456_0001_D.SRT"_s;
    writeFile(srt, srtText(4));

    QList<double> fractions;
    const IngestPipeline::Output out =
        run(source, srt, u"20240501_123456_0001"_s, true, [&](double f) { fractions << f; });

    EXPECT_EQ(out.dir, workDir(u"20240501_123456_0001"_s));
    const FlightMeta& meta = out.data.meta;
    EXPECT_EQ(out.data.track.size(), 4);
    EXPECT_DOUBLE_EQ(out.data.track.first().lat, 46.36);
    EXPECT_EQ(meta.model, u"DJI Mini4Pro"_s);
    EXPECT_NEAR(meta.duration, 4.0, 0.1);
    EXPECT_EQ(meta.source, u"DJI_20240501123456_0001_D.MP4"_s);
    ASSERT_TRUE(meta.video);
    // The source is 640×360, so the proxy was scaled up to 1280×720.
    EXPECT_EQ(meta.video->w, 1280); // the proxy's picture, not the source's
    EXPECT_EQ(meta.video->h, 720);
    EXPECT_FALSE(meta.video->vertical);
    EXPECT_EQ(meta.place, u"Bled, Upper Carniola"_s);
    ASSERT_EQ(lookups(), 1);
    // The lookup uses the first sample's position: latitude 46.3600 and longitude 14.0900 appear
    // in the query as 46.36 and 14.09.
    EXPECT_TRUE(server.requests().first().query.contains(u"lat=46.36&lon=14.09"_s));

    // The returned record is the written one.
    QFile record(inWork(u"20240501_123456_0001"_s, u"flight.json"_s));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // Decoding the file and encoding it again must give exactly the returned record.
    EXPECT_EQ(FlightData::decode(record.readAll()).toJson(), out.data.toJson());

    EXPECT_EQ(streams(inWork(u"20240501_123456_0001"_s, u"proxy.mp4"_s)), QStringList{u"h264,video,1280,720"_s});
    const QImage thumb(inWork(u"20240501_123456_0001"_s, u"thumb.jpg"_s));
    // 480 wide; 480 × 360 / 640 = 270 keeps the source's 16:9 shape.
    EXPECT_EQ(thumb.width(), 480);
    EXPECT_EQ(thumb.height(), 270);

    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_GE(fractions.first(), 0.0);
    // Never below zero, even when the encoder's first output times are.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << [&] {
        std::string all;
        for (double f : fractions)
            all += std::to_string(f) + ' ';
        return all;
    }();
    // The last report is close to completion but never beyond 1.0.
    EXPECT_GT(fractions.last(), 0.9);
    EXPECT_LE(fractions.last(), 1.0);
}

TEST_F(IngestPipelineTest, LowResolutionFileIsCopiedNotTranscoded)
{
    TestSupport::VideoSpec spec;
    spec.duration = 3;
    spec.audio = true;
    const QString made = video(u"lrf.mp4"_s, spec);
    const QString source = sources() + u"/DJI_20240501123456_0002_D.LRF"_s;
    // Renamed so the pipeline sees the .LRF extension on a 320×180 default video.
    ASSERT_TRUE(QFile::rename(made, source));
    writeFile(sources() + u"/DJI_20240501123456_0002_D.SRT"_s, srtText(3));

    const IngestPipeline::Output out = run(source, sources() + u"/DJI_20240501123456_0002_D.SRT"_s, u"lrf"_s, false);

    EXPECT_EQ(streams(inWork(u"lrf"_s, u"proxy.mp4"_s)), QStringList{u"h264,video,320,180"_s});
    ASSERT_TRUE(out.data.meta.video);
    EXPECT_EQ(out.data.meta.video->w, 320);
    // With geocoding turned off, no place is set and no request is made.
    EXPECT_FALSE(out.data.meta.place);
    EXPECT_EQ(lookups(), 0);
}

TEST_F(IngestPipelineTest, PortraitVideoGetsA720WideProxy)
{
    TestSupport::VideoSpec spec;
    spec.width = 1080;
    spec.height = 1920;
    spec.duration = 3;
    const QString source = video(u"PORTRAIT.MOV"_s, spec);

    const IngestPipeline::Output out = run(source, std::nullopt, u"portrait"_s);

    // A portrait source gets a 720-wide proxy: 720 × 1920 / 1080 = 1280.
    EXPECT_EQ(streams(inWork(u"portrait"_s, u"proxy.mp4"_s)), QStringList{u"h264,video,720,1280"_s});
    ASSERT_TRUE(out.data.meta.video);
    EXPECT_TRUE(out.data.meta.video->vertical);
    // 480 × 1920 / 1080 = 853.3, which gives 853.
    EXPECT_EQ(QImage(inWork(u"portrait"_s, u"thumb.jpg"_s)).size(), QSize(480, 853));
}

TEST_F(IngestPipelineTest, VideoWithoutTelemetryGetsATracklessRecord)
{
    TestSupport::VideoSpec spec;
    spec.duration = 3;
    spec.creationTime = u"2024-05-01T10:20:30Z"_s;
    const QString source = video(u"holiday.mp4"_s, spec);
    // The spaces around the value test that the model is trimmed, as the expected value below
    // shows.
    TestSupport::runTool(exiftoolPath(), {u"-q"_s, u"-overwrite_original"_s, u"-Encoder= DJI Avata2 "_s, source});

    const IngestPipeline::Output out = run(source, std::nullopt, u"holiday"_s);

    const FlightMeta& meta = out.data.meta;
    EXPECT_TRUE(out.data.track.isEmpty());
    EXPECT_EQ(meta.model, u"DJI Avata2"_s);
    EXPECT_NEAR(meta.duration, 3.0, 0.1);
    EXPECT_EQ(meta.samples, 0);
    EXPECT_EQ(meta.source, u"holiday.mp4"_s);
    // The container's creation time is reported with six fractional digits.
    EXPECT_EQ(meta.created, u"2024-05-01T10:20:30.000000Z"_s);
    EXPECT_FALSE(meta.bounds);
    EXPECT_FALSE(meta.place);
    EXPECT_EQ(lookups(), 0); // no sample to look up
    EXPECT_TRUE(QFileInfo::exists(inWork(u"holiday"_s, u"flight.json"_s)));
}

TEST_F(IngestPipelineTest, LowResolutionFileWithoutTelemetryFails)
{
    const QString made = video(u"lrf.mp4"_s);
    const QString source = sources() + u"/DJI_0003.LRF"_s;
    ASSERT_TRUE(QFile::rename(made, source));

    const auto error =
        failure(IngestPipeline::run(source, std::nullopt, workDir(u"x"_s), false, {}, {}, geocoder.get()));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(u"telemetry: "_s)) << error->toStdString();
    // The telemetry failure comes before any proxy is made.
    EXPECT_FALSE(QFileInfo::exists(inWork(u"x"_s, u"proxy.mp4"_s)));
}

// The subtitle file is read as UTF-8 bytes and gives the samples its decoded text gives, whatever its line ends, a
// leading byte-order mark, a missing final line feed or text beyond ASCII; a file that is not UTF-8, has gone or
// cannot be read fails the telemetry step with the file's name and makes nothing.
TEST_F(IngestPipelineTest, SubtitleFileReadsAsItsTextOrFailsWithItsName)
{
    const QString made = video(u"lrf.mp4"_s);
    const QString source = sources() + u"/DJI_0004.LRF"_s;
    ASSERT_TRUE(QFile::rename(made, source));
    const QString srt = sources() + u"/DJI_0004.SRT"_s;

    // Six cues, so every case below must give six samples.
    const QString lf = QString::fromUtf8(srtText(6));
    QString crlf = lf;
    crlf.replace(u"\n"_s, u"\r\n"_s);
    // Trimming drops the final blank line and the last line feed.
    const QString unfinished = lf.trimmed();
    const QString timeCodeFirst = lf.mid(lf.indexOf(u'\n') + 1); // where a mark left in place would spoil the cue
    QString beyondAscii = lf;
    // Replaces the space after "latitude:" with an em space and the ISO digits with Arabic-Indic
    // digits. The expected samples come from parsing the same text, so the pipeline only has to
    // match what the parser makes of them.
    beyondAscii.replace(u"[latitude: "_s, u"[latitude:\u2003"_s)
        .replace(u"[iso: 100]"_s, u"[iso: \u0661\u0660\u0660]"_s);
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"LF", lf.toUtf8(), lf},
        {"CR LF", crlf.toUtf8(), crlf},
        {"a byte-order mark", "\xEF\xBB\xBF" + timeCodeFirst.toUtf8(), timeCodeFirst},
        {"no final line feed", unfinished.toUtf8(), unfinished},
        {"text beyond ASCII", beyondAscii.toUtf8(), beyondAscii},
    };
    const auto samples = [](const FlightData& data) {
        QJsonArray all;
        for (const TelemetrySample& sample : data.track)
            all.append(sample.toJson());
        return all;
    };
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(srt, c.bytes);
        const IngestPipeline::Output out = run(source, srt, u"read%1"_s.arg(++runs), false);
        // The expected track is parsed straight from the decoded text, so the test checks only
        // that reading the file's bytes gives the same text.
        const FlightData expected = TelemetryParser::parseSRT(c.text, std::nullopt, std::nullopt, u"DJI_0004.LRF"_s);
        ASSERT_EQ(out.data.track.size(), 6);
        EXPECT_EQ(samples(out.data), samples(expected));
    }

    const auto failed = [&](const QString& id) {
        const auto error = failure(IngestPipeline::run(source, srt, workDir(id), false, {}, {}, geocoder.get()));
        EXPECT_FALSE(QFileInfo::exists(inWork(id, u"proxy.mp4"_s)));
        // A placeholder instead of nullopt, so that a run that did not fail shows up readably in
        // the EXPECT_EQ messages.
        return error.value_or(u"(no error)"_s);
    };
    // 0xC3 starts a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the file is
    // not valid UTF-8.
    writeFile(srt, srtText(4) + "\xC3\x28");
    EXPECT_EQ(failed(u"latin"_s), u"telemetry: “DJI_0004.SRT” is not UTF-8 text."_s);
    ASSERT_TRUE(QFile::remove(srt));
    EXPECT_EQ(failed(u"gone"_s), u"telemetry: Could not read “DJI_0004.SRT”: No such file or directory"_s);
    // A directory at the subtitle path can be opened by name but not read as a file.
    ASSERT_TRUE(QDir().mkdir(srt));
    EXPECT_EQ(failed(u"folder"_s), u"telemetry: Could not read “DJI_0004.SRT”: Is a directory"_s);
}

// A stand-in for a tool that notes each start in a log and then runs the real one.
QString loggingTool(const QString& dir, const QString& name, const QString& real, const QString& log)
{
    const QString path = QDir(dir).filePath(name);
    // Appends one "run" line per start and then replaces itself with the real tool, passing all
    // arguments along, so the tool's output and exit status are unchanged.
    writeFile(path, u"#!/bin/sh\necho run >> '%1'\nexec '%2' \"$@\"\n"_s.arg(log, real).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

int linesIn(const QString& path)
{
    QFile file(path);
    // A missing log counts as zero starts.
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
}

// Mean difference of the colour channels, 0…255; 255 when the sizes differ.
double meanDifference(const QImage& a, const QImage& b)
{
    // Different sizes, or a null image, count as the largest possible difference.
    if (a.size() != b.size() || a.isNull())
        return 255;
    // Both images are converted to three bytes per pixel. Walking width×3 bytes per row skips any
    // padding at the end of a scanline.
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    // Divides by the number of channel values, so the result stays within 0 to 255.
    return sum / (double(x.width()) * x.height() * 3);
}

// Every ffmpeg or ffprobe start costs a busy machine about half a second: a full video takes one ffmpeg run for its
// proxy and thumbnail and one probe of the proxy beside the source's, and the thumbnail is the frame the thumbnail
// command takes 2 seconds into the proxy. A copied low-resolution proxy still gets its thumbnail from a run of its
// own.
TEST_F(IngestPipelineTest, FullVideoProxyRunAlsoDrawsTheThumbnail)
{
    TestSupport::VideoSpec spec;
    spec.width = 640;
    spec.height = 360;
    spec.duration = 4;
    const QString source = video(u"DJI_0006.MP4"_s, spec);
    const QString lrf = sources() + u"/DJI_0007.LRF"_s;
    // The same content under the .LRF extension takes the low-resolution path.
    ASSERT_TRUE(QFile::copy(source, lrf));
    writeFile(sources() + u"/DJI_0006.SRT"_s, srtText(4));
    writeFile(sources() + u"/DJI_0007.SRT"_s, srtText(4));
    EnvGuard env;
    const QString ffmpegLog = m_dir.filePath(u"ffmpeg.log"_s);
    const QString ffprobeLog = m_dir.filePath(u"ffprobe.log"_s);
    // The environment points the pipeline at wrapper scripts named ffmpeg and ffprobe that log
    // each start.
    env.set("ALTIVARDEN_FFMPEG", loggingTool(m_dir.path(), u"ffmpeg"_s, TestSupport::ffmpegPath(), ffmpegLog));
    env.set("ALTIVARDEN_FFPROBE", loggingTool(m_dir.path(), u"ffprobe"_s, TestSupport::ffprobePath(), ffprobeLog));

    const struct {
        const char* name;
        QString source;
        int ffmpegRuns;
    } cases[] = {{"full video", source, 1}, {"low-resolution file", lrf, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ffmpegLog);
        QFile::remove(ffprobeLog);
        const QString id = QFileInfo(c.source).completeBaseName();
        const QString srt = sources() + u'/' + id + u".SRT"_s;
        run(c.source, srt, id, false);

        EXPECT_EQ(linesIn(ffmpegLog), c.ffmpegRuns);
        EXPECT_EQ(linesIn(ffprobeLog), 2);
        // Exactly these three files; no temporary or extra output is left in the work folder.
        EXPECT_EQ(QDir(workDir(id)).entryList(QDir::Files),
                  (QStringList{u"flight.json"_s, u"proxy.mp4"_s, u"thumb.jpg"_s}));

        const QImage thumb(inWork(id, u"thumb.jpg"_s));
        const auto fromProxy = [&](const QString& at) {
            const QString out = m_dir.filePath(id + at + u".jpg"_s);
            QStringList arguments = IngestPipeline::thumbnailArguments(inWork(id, u"proxy.mp4"_s), out);
            // Replaces the 2-second seek in the thumbnail arguments with another time, so a frame
            // can be drawn from the proxy at any point.
            arguments[arguments.indexOf(u"2.0"_s)] = at;
            TestSupport::runTool(TestSupport::ffmpegPath(), arguments);
            return QImage(out);
        };
        const QImage separate = fromProxy(u"2.0"_s);
        ASSERT_FALSE(separate.isNull());
        EXPECT_EQ(thumb.size(), separate.size());
        // Only the proxy's encoding lies between them; a frame 0.1 s away differs far more.
        const double same = meanDifference(thumb, separate);
        const double frameAway = meanDifference(fromProxy(u"2.1"_s), separate);
        // The pipeline's thumbnail must be more than four times closer to a separately drawn 2.0 s
        // frame than the 2.1 s frame is.
        EXPECT_LT(same * 4, frameAway) << same << " vs " << frameAway;
    }
}

TEST_F(IngestPipelineTest, ShortVideoCompletesWithoutThumbnail)
{
    TestSupport::VideoSpec spec;
    // One second is shorter than the 2-second thumbnail point, so there is no frame to draw.
    spec.duration = 1;
    const QString source = video(u"short.mp4"_s, spec);

    const IngestPipeline::Output out = run(source, std::nullopt, u"short"_s);

    EXPECT_TRUE(QFileInfo::exists(inWork(u"short"_s, u"flight.json"_s)));
    EXPECT_TRUE(QFileInfo::exists(inWork(u"short"_s, u"proxy.mp4"_s)));
    EXPECT_FALSE(QFileInfo::exists(inWork(u"short"_s, u"thumb.jpg"_s)));
}

TEST_F(IngestPipelineTest, ProxyFailureEndsTheRunWithoutARecord)
{
    // 4096 bytes of 'x' are not a video at all, so ffmpeg exits with an error.
    writeFile(sources() + u"/broken.mp4"_s, QByteArray(4096, 'x'));
    const QString good = video(u"good.mp4"_s);
    // A card file cut off after its first part, its index at the front: ffmpeg reads what there is and exits 0.
    TestSupport::VideoSpec longSpec;
    longSpec.duration = 20;
    const QString whole = video(u"whole.mp4"_s, longSpec);
    const QString cut = sources() + u"/cut.mp4"_s;
    // faststart moves the index to the front of the file, so the part kept after truncation still
    // describes the full 20 s.
    TestSupport::runTool(TestSupport::ffmpegPath(), {u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, whole, u"-c"_s, u"copy"_s,
                                                     u"-movflags"_s, u"+faststart"_s, cut});
    QFile cutFile(cut);
    // Keeping a fifth of the bytes leaves roughly the first few seconds of the video.
    ASSERT_TRUE(cutFile.resize(cutFile.size() / 5));
    EnvGuard env;

    struct Case {
        const char* name;
        QString source;
        QString ffmpeg;
        QString expected; // the start of the message
        QString detail;   // ffmpeg's own words
    };
    const Case cases[] = {
        {"corrupt source", sources() + u"/broken.mp4"_s, TestSupport::ffmpegPath(), u"proxy: ffmpeg exited "_s,
         u"Invalid data found"_s},
        {"ffmpeg cannot start", good, m_dir.filePath(u"no-such-ffmpeg"_s), u"proxy: "_s, u"No such file"_s},
        {"source cut short", cut, TestSupport::ffmpegPath(), u"proxy: the video ends after "_s,
         u"of 20.0 s — the file may be cut short"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EnvGuard keeps only the value from before the first case, so each case's tool path is
        // undone after the test.
        env.set("ALTIVARDEN_FFMPEG", c.ffmpeg);
        // An earlier run's record and thumbnail must not survive beside the failed proxy.
        ASSERT_TRUE(QDir().mkpath(workDir(u"f"_s)));
        writeFile(inWork(u"f"_s, u"flight.json"_s), "{}");
        writeFile(inWork(u"f"_s, u"thumb.jpg"_s), "old");

        // No geocoder is passed, and geocoding is turned off.
        const auto error = failure(IngestPipeline::run(c.source, std::nullopt, workDir(u"f"_s), false, {}, {}, {}));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(c.expected)) << error->toStdString();
        EXPECT_TRUE(error->contains(c.detail)) << error->toStdString();
        EXPECT_FALSE(QFileInfo::exists(inWork(u"f"_s, u"flight.json"_s)));
        EXPECT_FALSE(QFileInfo::exists(inWork(u"f"_s, u"thumb.jpg"_s)));
    }
}

TEST_F(IngestPipelineTest, MissingToolFailsBeforeAnythingIsMade)
{
    const QString source = sources() + u"/DJI_0004.MP4"_s;
    writeFile(source, "x");
    writeFile(sources() + u"/DJI_0004.SRT"_s, srtText(2));
    QTemporaryDir empty;
    EnvGuard env;
    // Each search place is an empty folder, so a tool is found only if an environment variable
    // names it.
    ToolLocator::setPlaces({empty.path(), empty.path(), {empty.path()}});
    env.set("ALTIVARDEN_FFMPEG", TestSupport::ffmpegPath());
    env.set("ALTIVARDEN_FFPROBE", TestSupport::ffprobePath());
    // exiftool is named neither in the environment nor in any search place.
    env.unset("ALTIVARDEN_EXIFTOOL");

    // The subtitle file makes exiftool unnecessary for this flight, yet it is still required.
    const auto error =
        failure(IngestPipeline::run(source, sources() + u"/DJI_0004.SRT"_s, workDir(u"t"_s), false, {}, {}, {}));
    // The message lists all three tools even though only exiftool is missing.
    EXPECT_EQ(error, u"telemetry: tools exited -1:\nffmpeg/ffprobe/exiftool not found"_s);
    // Not even the Pending folder is created.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"Pending"_s)));
}

TEST_F(IngestPipelineTest, IdentifierThatNamesNoFolderIsRefused)
{
    const QString source = video(u"a.mp4"_s);
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(u"Pending"_s)));
    // "", "." and ".." give Pending/, Pending/. and Pending/.., which name Pending itself or its
    // parent instead of a folder of their own.
    for (const QString& id : {u""_s, u"."_s, u".."_s}) {
        SCOPED_TRACE(id.toStdString());
        const auto error = failure(IngestPipeline::run(source, std::nullopt, workDir(id), false, {}, {}, {}));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains(u"cannot name a work folder"_s)) << error->toStdString();
    }
    EXPECT_TRUE(QDir(m_dir.filePath(u"Pending"_s)).isEmpty());
    // Pending/.. is the test folder itself, so a proxy there would mean the ".." identifier had
    // been used as a work folder.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"proxy.mp4"_s)));
}

TEST_F(IngestPipelineTest, RecordThatCannotBeEncodedFailsBeforeTheProxy)
{
    const QString source = video(u"DJI_0005.MP4"_s);
    // Altitudes at the edge of the number range make the derived climb rate infinite.
    const QString huge = u"1"_s + QString(308, u'0');
    // The first sample is +10^308 and the second −10^308. Their difference of 2×10^308 exceeds the
    // largest double, about 1.8×10^308.
    writeFile(sources() + u"/DJI_0005.SRT"_s, srtText(2, [&](int i) { return i == 0 ? huge : u"-"_s + huge; }));

    const auto error =
        failure(IngestPipeline::run(source, sources() + u"/DJI_0005.SRT"_s, workDir(u"n"_s), false, {}, {}, {}));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith(u"write: "_s)) << error->toStdString();
    EXPECT_TRUE(error->contains(u"climb"_s)) << error->toStdString();
    EXPECT_FALSE(QFileInfo::exists(inWork(u"n"_s, u"proxy.mp4"_s)));
    // The failure comes at the write step, before the proxy is started.
    EXPECT_FALSE(QFileInfo::exists(inWork(u"n"_s, u"flight.json"_s)));
}

TEST_F(IngestPipelineTest, CancelDuringTheProxyEndsTheChild)
{
    TestSupport::VideoSpec spec;
    spec.width = 640;
    spec.height = 360;
    // Thirty seconds keeps ffmpeg busy long enough that the first progress report comes while it
    // is still running.
    spec.duration = 30;
    const QString source = video(u"long.mp4"_s, spec);
    CancelToken cancel;
    int reports = 0;
    // Cancels on the first report only; later reports leave the token alone.
    auto progress = [&](double) {
        if (++reports == 1)
            cancel.cancel();
    };

    const auto error =
        failure(IngestPipeline::run(source, std::nullopt, workDir(u"c"_s), false, progress, cancel, nullptr));
    ASSERT_TRUE(error);
    // Cancelling shows up as ffmpeg's exit, under the proxy: prefix.
    EXPECT_TRUE(error->startsWith(u"proxy: ffmpeg exited "_s)) << error->toStdString();
    // No process is left whose arguments name the proxy path, so the child ffmpeg has ended.
    EXPECT_EQ(processesMentioning(inWork(u"c"_s, u"proxy.mp4"_s)), 0);
    EXPECT_FALSE(QFileInfo::exists(inWork(u"c"_s, u"flight.json"_s)));
}

} // namespace
