/*
 * Exercises the clip-cutting engine end to end: indexing a folder of originals, planning one row
 * per cut-list item, refreshing rows once originals appear, probing a bit rate, building ffmpeg
 * argument lists, and running the cuts. The helpers touch, contents and item build files and list
 * entries, and Recorder keeps every status the cut reports through its callback. CutEngineFlow
 * puts shell scripts in front of the real ffmpeg and ffprobe through environment variables so
 * arguments and progress can be checked, while CutEngineReal runs the real tools on one generated
 * original shared by its suite. The calls always run in the order indexOriginals, then planRows
 * (optionally refreshRows), then cut, and a cut leaves a record beside the clips that later plans
 * consult.
 */
#include "media/CutEngine.h"
#include "MediaToolsTestSupport.h"
#include "RunTask.h"
#include "VideoFixtures.h"
#include "media/CutRecord.h"
#include "media/MediaProbe.h"
#include "media/StoryStitcher.h"
#include "media/ToolLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable statuses in test failures.
void PrintTo(const CutPlanRow::Status& status, std::ostream* os)
{
    *os << "status " << int(status.kind());
    // The quoted message is added only when there is one, so kinds without text print as just
    // their number.
    if (!status.message().isEmpty())
        *os << " \"" << status.message().toStdString() << '"';
}

using MediaToolsTest::writeScript;
using Status = CutPlanRow::Status;
using TestSupport::runTask;

namespace {

// Parent folders are made first so nested paths such as first/b/c/… can be written in one call.
// The default content "x" makes a non-empty file; passing "" makes an empty one. The path is
// returned even if the file could not be opened.
QString touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

// A missing or unreadable file yields an empty array, so the assertions cannot tell it from an
// empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The label is always "label"; an empty output lets planRows generate the file name from the list
// and the sequence number.
CutListItem item(qint64 seq, std::optional<QString> source, std::optional<double> start, std::optional<double> end,
                 QString output = {})
{
    return CutListItem{seq, std::move(source), start, end, QStringLiteral("label"), std::move(output)};
}

// Every status the cut reports, in order, as (row, status).
struct Recorder {
    // Every report in arrival order, across all rows.
    QList<std::pair<int, Status>> calls;
    CutEngine::StatusCallback callback()
    {
        // The lambda captures this, so the Recorder has to outlive the cut it is handed to; each
        // test keeps it alive past runTask.
        return [this](int index, const Status& status) { calls << std::pair{index, status}; };
    }
    // Keeps the order of reports for one row, so last() is the final status.
    QList<Status> of(int row) const
    {
        QList<Status> statuses;
        for (const auto& [index, status] : calls)
            if (index == row)
                statuses << status;
        return statuses;
    } // The row's last status; none when it was never reported.
    std::optional<Status> last(int row) const
    {
        const QList<Status> statuses = of(row);
        return statuses.isEmpty() ? std::nullopt : std::optional(statuses.last());
    }
};

// Keys are lower-cased base names without the last extension; only .mp4 and .mov files count, and
// names or folders starting with a dot are skipped.
TEST(CutEngine, IndexKeepsTheFirstVideoPerLowerCaseNameAndSkipsHiddenEntries)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first")), second = dir.filePath(QStringLiteral("second"));
    // This file and the next share the key dji_0001; only one path is kept, and the test checks
    // just that it lies under the first folder.
    touch(first + QStringLiteral("/a/DJI_0001.MP4"));
    touch(first + QStringLiteral("/b/c/DJI_0001.mp4"));
    const QString mov = touch(first + QStringLiteral("/clip.MOV"));
    // The .avi shares the key clip with the .MOV and the .srt is not a video; the key must still
    // point at the .MOV.
    touch(first + QStringLiteral("/clip.avi"));
    touch(first + QStringLiteral("/clip.srt"));
    touch(first + QStringLiteral("/.hidden.mp4"));
    touch(first + QStringLiteral("/.cache/inside.mp4"));
    // Only the last extension is dropped, giving the key x.y.
    const QString dotted = touch(first + QStringLiteral("/x.y.Mp4"));
    touch(second + QStringLiteral("/DJI_0001.mp4"));
    const QString added = touch(second + QStringLiteral("/deep/New.mov"));

    const CutEngine::OriginalsIndex one = CutEngine::indexOriginals(first, {});
    EXPECT_EQ(QSet<QString>(one.keyBegin(), one.keyEnd()),
              (QSet<QString>{QStringLiteral("dji_0001"), QStringLiteral("clip"), QStringLiteral("x.y")}));
    EXPECT_EQ(one.value(QStringLiteral("clip")), mov);
    EXPECT_EQ(one.value(QStringLiteral("x.y")), dotted);
    EXPECT_TRUE(one.value(QStringLiteral("dji_0001")).startsWith(first));

    // Indexing a second folder on top of an existing index keeps the earlier path for a repeated
    // key and adds new keys: three from the first folder plus new makes 4.
    const CutEngine::OriginalsIndex both = CutEngine::indexOriginals(second, one);
    EXPECT_EQ(both.size(), 4);
    EXPECT_EQ(both.value(QStringLiteral("dji_0001")), one.value(QStringLiteral("dji_0001")));
    EXPECT_EQ(both.value(QStringLiteral("new")), added);

    // A folder that does not exist leaves the given index unchanged.
    EXPECT_EQ(CutEngine::indexOriginals(dir.filePath(QStringLiteral("missing")), one), one);
}

TEST(CutEngine, PlanNamesOutputsSafelyAndAppliesTheStatusRulesInOrder)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString original = touch(dir.filePath(QStringLiteral("orig/DJI_0007.MP4")));
    const CutEngine::OriginalsIndex index = CutEngine::indexOriginals(dir.filePath(QStringLiteral("orig")), {});
    // A non-empty file counts as an existing clip; the empty file and the folder created below do
    // not, so their rows stay pending.
    touch(out + QStringLiteral("/done.mp4"), "clip");
    touch(out + QStringLiteral("/empty.mp4"), "");
    QDir().mkpath(out + QStringLiteral("/folder.mp4"));
    const QString source = QStringLiteral("dji_0007");

    struct Case {
        const char* name;
        CutListItem item;
        bool force;
        QString file;
        Status status;
    };
    // Generated names are the list name, an underscore and the sequence padded to two digits: 7
    // gives r42_07.mp4, 123 stays r42_123.mp4. Slashes and backslashes in a given name become
    // underscores so the file stays in out, and ".." alone falls back to the generated name. Zero
    // duration is judged before a missing original, and a missing original before an existing
    // output.
    const Case cases[] = {
        {"generated name", item(7, source, 1, 2), false, QStringLiteral("r42_07.mp4"), Status::pending()},
        {"generated name, three digits", item(123, source, 1, 2), false, QStringLiteral("r42_123.mp4"),
         Status::pending()},
        {"output as given", item(1, source, 1, 2, QStringLiteral("Über clip.mp4")), false,
         QStringLiteral("Über clip.mp4"), Status::pending()},
        {"separators replaced", item(1, source, 1, 2, QStringLiteral("../../evil\\x.mp4")), false,
         QStringLiteral(".._.._evil_x.mp4"), Status::pending()},
        {"dot-dot falls back", item(3, source, 1, 2, QStringLiteral("..")), false, QStringLiteral("r42_03.mp4"),
         Status::pending()},
        {"end equals start", item(1, source, 2, 2), false, QStringLiteral("r42_01.mp4"), Status::zeroDuration()},
        {"no end, no original", item(1, QStringLiteral("gone"), 2, std::nullopt), false, QStringLiteral("r42_01.mp4"),
         Status::zeroDuration()},
        {"no start", item(1, source, std::nullopt, 2), false, QStringLiteral("r42_01.mp4"), Status::zeroDuration()},
        {"missing original beats existing output", item(1, QStringLiteral("gone"), 1, 2, QStringLiteral("done.mp4")),
         false, QStringLiteral("done.mp4"), Status::missingSource()},
        {"no source named", item(1, std::nullopt, 1, 2), false, QStringLiteral("r42_01.mp4"), Status::missingSource()},
        {"existing output", item(1, source, 1, 2, QStringLiteral("done.mp4")), false, QStringLiteral("done.mp4"),
         Status::existing()},
        {"existing output, forced", item(1, source, 1, 2, QStringLiteral("done.mp4")), true, QStringLiteral("done.mp4"),
         Status::pending()},
        {"empty output file", item(1, source, 1, 2, QStringLiteral("empty.mp4")), false, QStringLiteral("empty.mp4"),
         Status::pending()},
        {"a folder is no clip", item(1, source, 1, 2, QStringLiteral("folder.mp4")), false,
         QStringLiteral("folder.mp4"), Status::pending()},
        {"source looked up whole, upper case", item(1, QStringLiteral("DJI_0007"), 1, 2), false,
         QStringLiteral("r42_01.mp4"), Status::pending()},
        {"source with extension is another key", item(1, QStringLiteral("DJI_0007.MP4"), 1, 2), false,
         QStringLiteral("r42_01.mp4"), Status::missingSource()},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message inside the loop.
        SCOPED_TRACE(c.name);
        const QList<CutPlanRow> rows =
            CutEngine::planRows(CutList{QStringLiteral("r42"), std::nullopt, {c.item}}, index, out, c.force);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].outURL, QDir(out).filePath(c.file));
        EXPECT_EQ(rows[0].status, c.status);
        // The source URL is expected only when the named source, lower-cased, is the indexed key;
        // "DJI_0007.MP4" lower-cases to a different key and finds nothing.
        const bool found = c.item.source && c.item.source->toLower() == source;
        EXPECT_EQ(rows[0].sourceURL, found ? std::optional<QString>(original) : std::nullopt);
        // The row id is the item's sequence number.
        EXPECT_EQ(rows[0].id(), c.item.seq);
    }

    // A second list field, when set, replaces the list name in generated file names, with its
    // slash turned into an underscore: alps/2024 and seq 3 give alps_2024_03.mp4.
    const auto slugged = CutEngine::planRows(
        CutList{QStringLiteral("r42"), QStringLiteral("alps/2024"), {item(3, source, 1, 2), item(12, source, 1, 2)}},
        index, out, false);
    EXPECT_EQ(slugged[0].outURL, QDir(out).filePath(QStringLiteral("alps_2024_03.mp4")));
    EXPECT_EQ(slugged[1].outURL, QDir(out).filePath(QStringLiteral("alps_2024_12.mp4")));
    EXPECT_EQ(slugged[0].sourceURL, original);
}

TEST(CutEngine, RefreshFillsInOnlyMissingOriginalsNowFound)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    touch(out + QStringLiteral("/b.mp4"), "clip");
    const CutList edl{QStringLiteral("r1"),
                      std::nullopt,
                      {item(1, QStringLiteral("A"), 1, 2, QStringLiteral("a.mp4")),
                       item(2, QStringLiteral("B"), 1, 2, QStringLiteral("b.mp4")),
                       item(3, QStringLiteral("C"), 1, 2, QStringLiteral("c.mp4")),
                       item(4, QStringLiteral("A"), 2, 2, QStringLiteral("d.mp4"))}};
    // Planned with an empty index, rows 0 to 2 start as missing sources and row 3, with start
    // equal to end, as zero duration.
    QList<CutPlanRow> rows = CutEngine::planRows(edl, {}, out, false);
    // Two extra copies of row 0 carry failed and done statuses, to show that refresh leaves rows
    // in those states alone.
    rows.append(rows[0]);
    rows.last().status = Status::failed(QStringLiteral("earlier"));
    rows.append(rows[0]);
    rows.last().status = Status::done();

    // A is found by lower-cased name, B with its upper-case .MOV extension; C stays missing.
    const QString a = touch(dir.filePath(QStringLiteral("orig/A.mp4")));
    const QString b = touch(dir.filePath(QStringLiteral("orig/B.MOV")));
    const auto index = CutEngine::indexOriginals(dir.filePath(QStringLiteral("orig")), {});

    // Row 0 becomes pending once A is found, and row 1 existing because b.mp4 is already in out.
    const QList<CutPlanRow> refreshed = CutEngine::refreshRows(rows, index, false);
    ASSERT_EQ(refreshed.size(), rows.size());
    const QList<Status> expected{Status::pending(),
                                 Status::existing(),
                                 Status::missingSource(),
                                 Status::zeroDuration(),
                                 Status::failed(QStringLiteral("earlier")),
                                 Status::done()};
    for (int i = 0; i < refreshed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(refreshed[i].status, expected[i]);
    }
    EXPECT_EQ(refreshed[0].sourceURL, a);
    EXPECT_EQ(refreshed[1].sourceURL, b);
    EXPECT_EQ(refreshed[2].sourceURL, std::nullopt);
    EXPECT_EQ(refreshed[4].sourceURL, std::nullopt); // a failed row is left alone even though A is found now
    // With force, the row whose output exists becomes pending instead of existing.
    EXPECT_EQ(CutEngine::refreshRows(rows, index, true)[1].status, Status::pending());
}

TEST(CutEngine, BitRateIsClampedWithAFallback)
{
    QTemporaryDir dir;
    struct Case {
        const char* answer;
        int exitCode;
        const char* digits;
    };
    // A usable answer keeps its integer part (45678901.9 gives 45678901) and is held between
    // 8000000 and 120000000, so 3000000 and -inf give the floor and 250000000 and inf the ceiling.
    // Anything unreadable, including nan, N/A, an empty answer, digit grouping, a stray byte or a
    // non-zero exit, gives 50000000.
    const Case cases[] = {
        {"45678901", 0, "45678901"}, {"45678901.9\\n", 0, "45678901"}, {"3000000", 0, "8000000"},
        {"8000000", 0, "8000000"},   {"250000000", 0, "120000000"},    {"inf", 0, "120000000"},
        {"-inf", 0, "8000000"},      {"nan", 0, "50000000"},           {"N/A", 0, "50000000"},
        {"", 0, "50000000"},         {"45,678,901", 0, "50000000"},    {"45678901", 1, "50000000"},
        {"\\377", 0, "50000000"},
    };
    // A locale with a decimal comma is active, so parsing that followed the locale would misread
    // the answers.
    MediaToolsTest::CommaLocale german;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The script prints the answer through printf %b, so escape sequences written in the cases
        // become real bytes, and then exits with the case's code.
        const QString ffprobe = writeScript(dir.filePath(QStringLiteral("ffprobe")),
                                            QStringLiteral("#!/bin/sh\nprintf '%b' '%1'\nexit %2\n")
                                                .arg(QString::fromLatin1(c.answer))
                                                .arg(c.exitCode)
                                                .toUtf8());
        EXPECT_EQ(runTask(CutEngine::probeBitRate(ffprobe, QStringLiteral("clip.mp4"))), QString::fromLatin1(c.digits));
    }
    // Without an ffprobe path, or with one that does not exist, the fallback is returned.
    EXPECT_EQ(runTask(CutEngine::probeBitRate(std::nullopt, QStringLiteral("clip.mp4"))), QStringLiteral("50000000"));
    EXPECT_EQ(runTask(CutEngine::probeBitRate(dir.filePath(QStringLiteral("none")), QStringLiteral("clip.mp4"))),
              QStringLiteral("50000000"));
}

TEST(CutEngine, CommandLinesUseThePointWhateverTheLocale)
{
    MediaToolsTest::CommaLocale german;
    ASSERT_TRUE(german.active());
    // The in point and length are written with three decimals and a point even under the comma
    // locale: 12.5 becomes 12.500.
    const QString head = QStringLiteral("-nostdin -v error -y -ss 12.500 -i /src/DJI 0001.MP4 -t 7.500 ");
    const QString tail = QStringLiteral(" -movflags +faststart -progress pipe:1 -nostats /out/a.mp4");
    // With the fast flag set the streams are copied and the bit-rate argument is not used.
    EXPECT_EQ(CutEngine::cutArguments(QStringLiteral("/src/DJI 0001.MP4"), 12.5, 7.5, true, QString(),
                                      QStringLiteral("/out/a.mp4"))
                  .join(u' '),
              head + QStringLiteral("-c copy") + tail);
    const QStringList accurate = CutEngine::cutArguments(QStringLiteral("/src/DJI 0001.MP4"), 12.5, 7.5, false,
                                                         QStringLiteral("45678901"), QStringLiteral("/out/a.mp4"));
    // Without it the video is re-encoded at the given bit rate and the audio as AAC at 192k.
    EXPECT_EQ(accurate.join(u' '),
              head + QStringLiteral("-c:v libx264 -b:v 45678901 -pix_fmt yuv420p -c:a aac -b:a 192k") + tail);
    // Ten head arguments with the path as one, ten codec arguments and six tail arguments make 26;
    // the joined string splits the path at its space, so an argument list built from that string
    // would count 27.
    EXPECT_EQ(accurate.size(), 26); // the source path with its space stays one argument
}

// Duration of a cut file as the real ffprobe reads it.
double seconds(const QString& path)
{
    return runTask(MediaProbe::probeDuration(TestSupport::ffprobePath(), path));
}

// Stand-ins around the real tools: ffmpeg records its arguments and reports progress of its own before the real one
// cuts, and ffprobe answers the bit rate while the real one checks what was cut.
class CutEngineFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Paths in file-system encoding, so they can be pasted into the scripts byte for byte.
        const QByteArray ffmpeg = QFile::encodeName(TestSupport::ffmpegPath());
        const QByteArray ffprobe = QFile::encodeName(TestSupport::ffprobePath());
        // The script writes each argument on its own line to args beside itself, prints its own
        // progress and then runs the real ffmpeg with its output discarded, so only this progress
        // reaches the engine. For the 7.5 s clip below, 3750000 gives 0.5, N/A is skipped and
        // 99000000 is held at 1.0.
        env.set("ALTIVARDEN_FFMPEG",
                writeScript(dir.filePath(QStringLiteral("ffmpeg")),
                            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                            "printf 'frame=1\\nout_time_ms=3750000\\nout_time_ms=N/A\\nout_time_ms=99000000\\n"
                            "progress=end\\n'\nexec '" +
                                ffmpeg + "' \"$@\" > /dev/null\n"));
        // Bit-rate queries get 12345678 so re-encodes can be checked for it; every other query
        // goes on to the real ffprobe.
        env.set("ALTIVARDEN_FFPROBE", writeScript(dir.filePath(QStringLiteral("ffprobe")),
                                                  "#!/bin/sh\ncase \"$*\" in *format=bit_rate*) echo 12345678; exit;; "
                                                  "esac\nexec '" +
                                                      ffprobe + "' \"$@\"\n"));
        QDir().mkpath(dir.filePath(QStringLiteral("orig")));
        // A 21-second 160×90 original, long enough for the 12.5–20 s clip.
        original = TestSupport::makeVideo(dir.filePath(QStringLiteral("orig")), QStringLiteral("DJI_0001.MP4"),
                                          MediaToolsTest::videoSpec(160, 90, 21.0));
        index = CutEngine::indexOriginals(dir.filePath(QStringLiteral("orig")), {});
        // Two folder levels that do not exist yet, so a cut has to create them.
        out = dir.filePath(QStringLiteral("clips/story"));
    }

    QTemporaryDir dir;
    MediaToolsTest::EnvGuard env;
    QString original, out;
    CutEngine::OriginalsIndex index;
};

TEST_F(CutEngineFlow, ReportsStartProgressAndEndOfEachRowAndRenamesIntoPlace)
{
    // Only the first item is cut: the second names no indexed original and the third has start
    // equal to end.
    const CutList edl{QStringLiteral("r1"),
                      QStringLiteral("alps"),
                      {item(1, QStringLiteral("DJI_0001"), 12.5, 20), item(2, QStringLiteral("gone"), 1, 2),
                       item(3, QStringLiteral("DJI_0001"), 1, 1)}};
    const QList<CutPlanRow> rows = CutEngine::planRows(edl, index, out, false);
    Recorder recorder;
    // Fast is off, so the arguments checked below are the re-encoding ones.
    runTask(CutEngine::cut(rows, false, false, recorder.callback()));

    EXPECT_EQ(recorder.of(0),
              (QList<Status>{Status::cutting(0), Status::cutting(0.5), Status::cutting(1.0), Status::done()}));
    EXPECT_EQ(recorder.calls.size(), 4); // the missing-source and zero-duration rows are passed over
    EXPECT_NEAR(seconds(rows[0].outURL), 7.5, 0.1);
    // ffmpeg writes to a dot-prefixed .partial- name; after a good cut the file is renamed to its
    // real name and the partial one is gone.
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral(".partial-alps_01.mp4"))));

    const QStringList args =
        QString::fromUtf8(contents(dir.filePath(QStringLiteral("args")))).split(u'\n', Qt::SkipEmptyParts);
    // The first four arguments are -nostdin -v error -y, so the range and source start at index 4
    // and the codec at index 10.
    EXPECT_EQ(args.mid(4, 6), (QStringList{QStringLiteral("-ss"), QStringLiteral("12.500"), QStringLiteral("-i"),
                                           original, QStringLiteral("-t"), QStringLiteral("7.500")}));
    EXPECT_EQ(args.mid(10, 4), (QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-b:v"),
                                            QStringLiteral("12345678")}));
    // The output argument is the partial file, not the final name.
    EXPECT_EQ(args.last(), QDir(out).filePath(QStringLiteral(".partial-alps_01.mp4")));
}

TEST_F(CutEngineFlow, CutsOnlyPendingRowsOrExistingOnesWhenForced)
{
    touch(out + QStringLiteral("/kept.mp4"), "old\n");
    const CutList edl{
        QStringLiteral("r1"), std::nullopt, {item(1, QStringLiteral("DJI_0001"), 0, 1, QStringLiteral("kept.mp4"))}};
    const QList<CutPlanRow> rows = CutEngine::planRows(edl, index, out, false);
    ASSERT_EQ(rows[0].status, Status::existing());

    Recorder unforced;
    // Without force an existing row is passed over entirely: no report and the old content stays.
    runTask(CutEngine::cut(rows, true, false, unforced.callback()));
    EXPECT_TRUE(unforced.calls.isEmpty());
    EXPECT_EQ(contents(rows[0].outURL), QByteArray("old\n"));

    Recorder forced;
    runTask(CutEngine::cut(rows, true, true, forced.callback()));
    EXPECT_EQ(forced.of(0).last(), Status::done());
    EXPECT_NEAR(seconds(rows[0].outURL), 1.0, 0.25);

    Recorder empty;
    // An empty row list reports nothing.
    runTask(CutEngine::cut({}, true, false, empty.callback()));
    EXPECT_TRUE(empty.calls.isEmpty());
}

// Clips are named by their place in the story. After a reorder a file of that name holds another place's clip:
// it is cut again, while a file whose clip is unchanged, and one from a cut that left no word of what it holds,
// count as cut.
TEST_F(CutEngineFlow, AClipCountsAsCutOnlyWhileItHoldsItsPlacesClip)
{
    const QString source = QStringLiteral("DJI_0001");
    const auto story = [&](QList<CutListItem> items) {
        return CutList{QStringLiteral("r1"), QStringLiteral("alps"), items};
    };
    // Each cut notes its source and range in the record beside the clips, which later plans
    // compare against.
    const QList<CutPlanRow> first = CutEngine::planRows(
        story({item(1, source, 0, 1), item(2, source, 2, 3.5), item(3, source, 4, 5)}), index, out, false);
    Recorder cut;
    runTask(CutEngine::cut(first, true, false, cut.callback()));
    for (int row = 0; row < 3; ++row)
        ASSERT_EQ(cut.of(row).last(), Status::done());
    // A clip with no entry in the record counts as already cut.
    touch(out + QStringLiteral("/older.mp4"), "cut before anything was noted");

    struct Case {
        const char* name;
        CutListItem item;
        Status status;
    };
    // Sources compare without case and in and out points within a millisecond: 0.0004 and 0.9996
    // match 0 and 1, while 1.001 does not.
    const Case cases[] = {
        {"the same clip", item(1, source, 0, 1), Status::existing()},
        {"the same clip, named in other case, ends within a millisecond",
         item(1, QStringLiteral("dji_0001"), 0.0004, 0.9996), Status::existing()},
        {"another place's clip", item(1, source, 2, 3.5), Status::pending()},
        {"the out point a millisecond later", item(1, source, 0, 1.001), Status::pending()},
        {"another recording", item(1, QStringLiteral("DJI_0002"), 0, 1), Status::pending()},
        {"a file nothing was noted for", item(4, source, 7, 8, QStringLiteral("older.mp4")), Status::existing()},
    };
    // A second indexed original, so that case is judged by its name rather than as missing.
    touch(dir.filePath(QStringLiteral("orig/DJI_0002.MP4")));
    const CutEngine::OriginalsIndex both = CutEngine::indexOriginals(dir.filePath(QStringLiteral("orig")), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<CutPlanRow> planned = CutEngine::planRows(story({c.item}), both, out, false);
        EXPECT_EQ(planned[0].status, c.status);
        // A row whose original turns up later is judged the same way.
        const QList<CutPlanRow> missing = CutEngine::planRows(story({c.item}), {}, out, false);
        ASSERT_EQ(missing[0].status, Status::missingSource());
        EXPECT_EQ(CutEngine::refreshRows(missing, both, false)[0].status, c.status);
    }

    // The story reordered: the first and third clips swap places; the second stays. A run cuts the two again,
    // after which every file holds its place's clip.
    const CutList reordered = story({item(1, source, 4, 5), item(2, source, 2, 3.5), item(3, source, 0, 1)});
    // alps_01.mp4 holds 0–1 but its place now wants 4–5, so it is pending; alps_02.mp4 still holds
    // 2–3.5.
    const QList<CutPlanRow> again = CutEngine::planRows(reordered, index, out, false);
    EXPECT_EQ(again[0].status, Status::pending());
    EXPECT_EQ(again[1].status, Status::existing());
    EXPECT_EQ(again[2].status, Status::pending());
    Recorder recut;
    runTask(CutEngine::cut(again, true, false, recut.callback()));
    EXPECT_EQ(recut.of(0).last(), Status::done());
    // The row still holding its clip is not cut again and is never reported.
    EXPECT_TRUE(recut.of(1).isEmpty());
    for (const CutPlanRow& row : CutEngine::planRows(reordered, index, out, false))
        EXPECT_EQ(row.status, Status::existing()) << row.outURL.toStdString();

    // A record that cannot be read says nothing of any file.
    QFile record(QDir(out).filePath(QStringLiteral(".altivarden-cuts.json")));
    // Overwriting the record with text that does not parse makes every file count as cut, so the
    // first place's 0–1 file now passes for 2–3.5.
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("{ not json");
    record.close();
    EXPECT_EQ(CutEngine::planRows(story({item(1, source, 2, 3.5)}), index, out, false)[0].status, Status::existing());
}

TEST_F(CutEngineFlow, WithoutFfmpegNothingHappens)
{
    // With the variable unset and both search places pointing at a missing folder, no ffmpeg can
    // be found.
    env.unset("ALTIVARDEN_FFMPEG");
    ToolLocator::setPlaces({dir.filePath(QStringLiteral("nothing")), dir.filePath(QStringLiteral("nothing")), {}});
    const CutList edl{QStringLiteral("r1"), std::nullopt, {item(1, QStringLiteral("DJI_0001"), 0, 1)}};
    Recorder recorder;
    runTask(CutEngine::cut(CutEngine::planRows(edl, index, out, false), true, false, recorder.callback()));
    // Reset before the assertions so a failed check does not leave the places changed for later
    // tests.
    ToolLocator::resetPlaces();
    EXPECT_TRUE(recorder.calls.isEmpty());
    // Not even the output folder is created.
    EXPECT_FALSE(QFileInfo::exists(out));
}

// Real ffmpeg on a generated 6-second original with one keyframe a second and a sound track.
class CutEngineReal : public ::testing::Test {
protected:
    // The generated original and the damaged file are made once for the whole suite; each test
    // gets its own output folder in SetUp.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        auto spec = MediaToolsTest::videoSpec(320, 180, 6.0);
        spec.audio = true;
        QDir().mkpath(dir->filePath(QStringLiteral("orig")));
        TestSupport::makeVideo(dir->filePath(QStringLiteral("orig")), QStringLiteral("DJI_0001.MP4"), spec);
        // 4096 bytes of one letter, indexed under the key broken, stand for a file ffmpeg cannot
        // read.
        touch(dir->filePath(QStringLiteral("orig/broken.mp4")), QByteArray(4096, 'z'));
        index = CutEngine::indexOriginals(dir->filePath(QStringLiteral("orig")), {});
    }
    // Frees the shared folder and with it the originals made for the suite.
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override
    {
        env.set("ALTIVARDEN_FFMPEG", TestSupport::ffmpegPath());
        env.set("ALTIVARDEN_FFPROBE", TestSupport::ffprobePath());
        // A new output folder per test, so clips and record from one test do not decide statuses
        // in another.
        out.reset(new QTemporaryDir);
    }

    double duration(const QString& path)
    {
        return runTask(MediaProbe::probeDuration(TestSupport::ffprobePath(), path));
    }

    // Static so the originals outlive each test; a pointer so the folder is created in
    // SetUpTestSuite and removed in TearDownTestSuite.
    static inline QTemporaryDir* dir = nullptr;
    static inline CutEngine::OriginalsIndex index;
    MediaToolsTest::EnvGuard env;
    std::unique_ptr<QTemporaryDir> out;
};

TEST_F(CutEngineReal, CopiedAndReencodedCutsMatchTheirRange)
{
    const CutList edl{QStringLiteral("r1"), std::nullopt, {item(1, QStringLiteral("dji_0001"), 1.5, 3.5)}};
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "stream copy" : "re-encode");
        // Planned with force, so the file left by the first pass is pending on the second.
        const QList<CutPlanRow> rows = CutEngine::planRows(edl, index, out->path(), true);
        Recorder recorder;
        // The second argument to runTask is a 60-second time limit for the real cuts.
        runTask(CutEngine::cut(rows, fast, true, recorder.callback()), std::chrono::seconds(60));
        ASSERT_EQ(recorder.of(0).last(), Status::done());
        // A copy starts at the keyframe before the in point and ffmpeg's edit list hides the lead-in, leaving the
        // sound track's packet sizes as the error; a re-encode is exact to a frame plus the last audio packet.
        EXPECT_NEAR(duration(rows[0].outURL), 2.0, fast ? 0.25 : 1.0 / 30 + 0.03);
    }
}

TEST_F(CutEngineReal, ACorruptOriginalFailsItsRowOnlyAndLeavesNoFile)
{
    const CutList edl{QStringLiteral("r1"),
                      std::nullopt,
                      {item(1, QStringLiteral("dji_0001"), 0, 1), item(2, QStringLiteral("broken"), 0, 1),
                       item(3, QStringLiteral("dji_0001"), 1, 2)}};
    const QList<CutPlanRow> rows = CutEngine::planRows(edl, index, out->path(), false);
    Recorder recorder;
    runTask(CutEngine::cut(rows, true, false, recorder.callback()), std::chrono::seconds(60));
    EXPECT_EQ(recorder.of(0).last(), Status::done());
    EXPECT_EQ(recorder.of(2).last(), Status::done());
    // ffmpeg's own words ("Invalid data found when processing input") go to the log.
    EXPECT_EQ(recorder.of(1).last(), Status::failed(QStringLiteral("The original is damaged or incomplete.")));
    // Beside the clips, only the record of what they hold.
    EXPECT_EQ(QDir(out->path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".altivarden-cuts.json"), QStringLiteral("r1_01.mp4"),
                           QStringLiteral("r1_03.mp4")}));
}

// An original moved or deleted after the folder was read fails in words, not in ffmpeg's.
TEST_F(CutEngineReal, AnOriginalGoneSinceThePlanFailsInWords)
{
    QTemporaryDir originals;
    const QString copy = originals.filePath(QStringLiteral("DJI_0001.MP4"));
    ASSERT_TRUE(QFile::copy(index.value(QStringLiteral("dji_0001")), copy));
    const CutList edl{QStringLiteral("r1"), std::nullopt, {item(1, QStringLiteral("dji_0001"), 0, 1)}};
    // The index is built while the copy exists, so the row is planned pending with a source path
    // that is then removed.
    const QList<CutPlanRow> rows =
        CutEngine::planRows(edl, CutEngine::indexOriginals(originals.path(), {}), out->path(), false);
    ASSERT_TRUE(QFile::remove(copy));
    for (const bool fast : {true, false}) {
        Recorder recorder;
        runTask(CutEngine::cut(rows, fast, false, recorder.callback()), std::chrono::seconds(60));
        EXPECT_EQ(recorder.of(0).last(), Status::failed(QStringLiteral("The original is no longer in the folder.")));
    }
    // Not even the record is written, as no clip was cut.
    EXPECT_EQ(QDir(out->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Originals that cannot fill their clips: copies that stopped partway (with the index up front, as a camera writes
// it, and at the end, as ffmpeg does) and a whole one that ends before a clip or partway through it. Whatever ffmpeg's
// exit status, a clip is done only when its file holds it; the others leave no file and no word in the record, and
// are cut on the next run once the originals are whole.
TEST_F(CutEngineReal, ClipsTheirOriginalsCannotFillFailInWordsAndAreCutOnceTheOriginalsAreWhole)
{
    QTemporaryDir originals;
    auto spec = MediaToolsTest::videoSpec(160, 90, 12.0);
    spec.audio = true;
    const QString whole = TestSupport::makeVideo(originals.path(), QStringLiteral("whole.mp4"), spec);
    const QString indexFirst = originals.filePath(QStringLiteral("faststart.mp4"));
    // An index-first copy of the whole 12-second original, made with stream copy.
    TestSupport::runTool(TestSupport::ffmpegPath(),
                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                          whole, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                          QStringLiteral("+faststart"), indexFirst});
    // Keeps the first 30 percent of the bytes: size × 3 / 10.
    const auto firstThird = [](const QByteArray& file) { return file.first(file.size() * 3 / 10); };
    // The three cards are the cut index-first copy, the cut plain copy and the whole 6-second
    // original.
    const QList<QByteArray> broken{firstThird(contents(indexFirst)), firstThird(contents(whole)),
                                   contents(dir->filePath(QStringLiteral("orig/DJI_0001.MP4")))}; // 6 s
    const QList<QByteArray> mended(3, contents(whole));
    const QString card = originals.filePath(QStringLiteral("card"));
    // Writes the files as DJI_0101.MP4, DJI_0102.MP4 and DJI_0103.MP4, the names the list below
    // uses.
    const auto lay = [&](const QList<QByteArray>& files) {
        for (int i = 0; i < files.size(); ++i)
            touch(card + QStringLiteral("/DJI_010%1.MP4").arg(i + 1), files[i]);
    };
    lay(broken);
    const CutEngine::OriginalsIndex cards = CutEngine::indexOriginals(card, {});
    // Rows 0 and 1 read cut-off originals; row 2 asks for 7–9 s of a 6-second original; row 3 asks
    // for 5–8 s and can get only the 5–6 s part.
    const CutList edl{QStringLiteral("r1"),
                      std::nullopt,
                      {item(1, QStringLiteral("DJI_0101"), 6, 9), item(2, QStringLiteral("DJI_0102"), 1, 2),
                       item(3, QStringLiteral("DJI_0103"), 7, 9), item(4, QStringLiteral("DJI_0103"), 5, 8)}};
    const QString damaged = QStringLiteral("The original is damaged or incomplete.");

    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "stream copy" : "re-encode");
        // Laid again on each pass because the end of the previous pass replaced them with the
        // mended files.
        lay(broken);
        QTemporaryDir clips;
        const QList<CutPlanRow> rows = CutEngine::planRows(edl, cards, clips.path(), false);
        Recorder recorder;
        runTask(CutEngine::cut(rows, fast, false, recorder.callback()), std::chrono::seconds(60));
        EXPECT_EQ(recorder.last(0), Status::failed(damaged));
        EXPECT_EQ(recorder.last(1), Status::failed(damaged));
        EXPECT_EQ(recorder.last(2), Status::failed(QStringLiteral("The original ends before this clip.")));
        // Partway: done, said as shorter.
        const Status shorter = recorder.last(3).value_or(Status::pending());
        EXPECT_EQ(shorter.kind(), Status::Kind::done);
        // A shorter clip is still done, with a message giving the length it got and where the
        // original ends.
        EXPECT_TRUE(shorter.message().startsWith(QStringLiteral("only 1."))) << shorter.message().toStdString();
        EXPECT_TRUE(shorter.message().endsWith(QStringLiteral("s: the original ends at 0:06")))
            << shorter.message().toStdString();
        EXPECT_NEAR(seconds(rows[3].outURL), 1.0, 0.25);
        EXPECT_EQ(QDir(clips.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral(".altivarden-cuts.json"), QStringLiteral("r1_04.mp4")}));
        // Only the clip that was cut gets an entry, so the failed ones are pending on the next
        // plan.
        EXPECT_EQ(CutRecord::read(clips.path()).keys(), QStringList{QStringLiteral("r1_04.mp4")});

        // The whole recordings copied over the broken ones: the failed clips are ready again and cut whole.
        lay(mended);
        const QList<CutPlanRow> again = CutEngine::planRows(edl, cards, clips.path(), false);
        EXPECT_EQ(again[0].status, Status::pending());
        EXPECT_EQ(again[1].status, Status::pending());
        EXPECT_EQ(again[2].status, Status::pending());
        // The short clip from before is in the record with its range, so it stays counted as cut.
        EXPECT_EQ(again[3].status, Status::existing());
        Recorder recut;
        runTask(CutEngine::cut(again, fast, false, recut.callback()), std::chrono::seconds(60));
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(recut.last(row), Status::done());
            // Whole ranges this time: 3, 1 and 2 seconds.
            EXPECT_NEAR(seconds(again[row].outURL), *edl.items[row].end - *edl.items[row].start, 0.25);
        }
    }
}

// "Already cut" is the file found to hold its clip when it was cut: one changed since (a copy that stopped), or one
// noted before clips were checked, which may hold nothing at all, is cut again.
TEST_F(CutEngineReal, AClipCountsAsCutOnlyWhileItIsTheFileThatWasChecked)
{
    const CutList edl{QStringLiteral("r1"), std::nullopt, {item(1, QStringLiteral("dji_0001"), 1, 2)}};
    const auto plan = [&] { return CutEngine::planRows(edl, index, out->path(), false)[0].status; };
    const auto cut = [&] {
        Recorder recorder;
        runTask(CutEngine::cut(CutEngine::planRows(edl, index, out->path(), false), false, false, recorder.callback()),
                std::chrono::seconds(60));
        return recorder.last(0);
    };
    ASSERT_EQ(cut(), Status::done());
    EXPECT_EQ(plan(), Status::existing());

    const QString clip = out->filePath(QStringLiteral("r1_01.mp4"));
    const QByteArray good = contents(clip);
    // Half the file's bytes replace it, so it no longer matches what was checked when it was cut.
    touch(clip, good.first(good.size() / 2));
    EXPECT_EQ(plan(), Status::pending());
    ASSERT_EQ(cut(), Status::done());
    EXPECT_EQ(plan(), Status::existing());

    // As the record was kept before: an empty clip ffmpeg left, noted with its range and nothing else.
    touch(clip, QByteArray(262, '\0'));
    // A record entry with only source, in and out, written over a file of 262 zero bytes.
    touch(CutRecord::filePath(out->path()), R"({"clips":{"r1_01.mp4":{"source":"dji_0001","in":1,"out":2}}})");
    EXPECT_EQ(plan(), Status::pending());
}

TEST_F(CutEngineReal, AFailedRecutKeepsThePreviousGoodClip)
{
    // A good clip already in place under the generated name, which force makes pending.
    const QString kept = touch(out->path() + QStringLiteral("/r1_01.mp4"), "good clip");
    const CutList edl{QStringLiteral("r1"), std::nullopt, {item(1, QStringLiteral("broken"), 0, 1)}};
    const QList<CutPlanRow> rows = CutEngine::planRows(edl, index, out->path(), true);
    ASSERT_EQ(rows[0].status, Status::pending());
    Recorder recorder;
    // Re-encoded and forced; the cut from the damaged original fails.
    runTask(CutEngine::cut(rows, false, true, recorder.callback()), std::chrono::seconds(60));
    EXPECT_EQ(recorder.of(0).last().kind(), Status::Kind::failed);
    EXPECT_EQ(contents(kept), QByteArray("good clip"));
    // The old clip stays, with no partial file left and no record written.
    EXPECT_EQ(QDir(out->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("r1_01.mp4")});
}

TEST_F(CutEngineReal, CancelInTheMiddleStopsTheRunningRowAndTheRest)
{
    CutList edl{QStringLiteral("r1"), std::nullopt, {}};
    for (int seq = 1; seq <= 5; ++seq)
        edl.items << item(seq, QStringLiteral("dji_0001"), 0, 1);
    const QList<CutPlanRow> rows = CutEngine::planRows(edl, index, out->path(), false);
    CancelToken cancel;
    Recorder recorder;
    // Kept so the wrapper below can record first and then decide whether to cancel.
    auto record = recorder.callback();
    runTask(CutEngine::cut(
                rows, true, false,
                [&](int row, const Status& status) {
                    record(row, status);
                    // Cancelling as soon as row 2 starts must fail that row and skip rows 3 and 4.
                    if (row == 2 && status == Status::cutting(0))
                        cancel.cancel();
                },
                cancel),
            std::chrono::seconds(60));
    EXPECT_EQ(recorder.of(0).last(), Status::done());
    EXPECT_EQ(recorder.of(1).last(), Status::done());
    ASSERT_EQ(recorder.of(2).last().kind(), Status::Kind::failed);
    EXPECT_TRUE(recorder.of(3).isEmpty());
    EXPECT_TRUE(recorder.of(4).isEmpty());
    // The two clips finished before the cancel remain, with the record; the cancelled row leaves
    // no file.
    EXPECT_EQ(QDir(out->path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".altivarden-cuts.json"), QStringLiteral("r1_01.mp4"),
                           QStringLiteral("r1_02.mp4")}));
}

} // namespace
