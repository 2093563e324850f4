/*
 * Shared ground for the cut window tests: one process-wide folder of originals, a builder for cut
 * list entries, and CutFixture, which starts a scripted library server, keeps settings in a
 * per-test temporary folder and builds CutFlowModel objects on that server. The model's desktop
 * calls are stubbed: picking a folder answers with `nextFolder`, revealing a path answers with
 * `fileManagerAnswers`, and both record what they were given. A test usually scripts its stories
 * and cut list first, then calls makeModel, then plan() to set both folders, wait for the index,
 * select the story and wait for its rows, and finally run() followed by waitRun().
 */
#pragma once

#include "RunTask.h"
#include "ScriptedServer.h"
#include "VideoFixtures.h"
#include "core/Defaults.h"
#include "media/MediaProbe.h"
#include "output/CutFlowModel.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

// gtest prints a value through a PrintTo overload for its type, so a failed QString comparison
// shows the text in quotes instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace CutTest {

using TestSupport::runTask;

// Originals made once for every test: a 1080p30 12 s, a 720p25 8 s and a 90°-rotated recording, and a file that
// is not a video at all.
inline QString originals()
{
    // Both statics live until the process ends, so the videos are made once and shared by every
    // test that calls this.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        // Set before the files are made, so a failure while making them is not retried on the next
        // call.
        made = true;
        TestSupport::VideoSpec big{1920, 1080, 12.0, 30, std::nullopt, true, {}, u"testsrc2"_s};
        TestSupport::VideoSpec mid{1280, 720, 8.0, 25, std::nullopt, false, {}, u"testsrc2"_s};
        TestSupport::VideoSpec turned{640, 360, 6.0, 30, 90, false, {}, u"testsrc2"_s};
        TestSupport::makeVideo(dir.path(), u"DJI_0001.MP4"_s, big);
        TestSupport::makeVideo(dir.path(), u"DJI_0002.MP4"_s, mid);
        TestSupport::makeVideo(dir.path(), u"DJI_0003.MOV"_s, turned);
        // 4096 bytes of 'x' under a video's name: a cut from it fails, which is how the tests get
        // a failing row.
        QFile bad(dir.filePath(u"DJI_0666.MP4"_s));
        bad.open(QIODevice::WriteOnly);
        bad.write(QByteArray(4096, 'x'));
    }
    return dir.path();
}

// Builds one cut list entry; `in` and `out` are written only when given, so `std::nullopt` leaves
// the key out (item(4, …, nullopt, 5) reads "0:00 → 0:05" in the plan).
inline QJsonObject item(int seq, const QString& source, std::optional<double> in, std::optional<double> out,
                        const QString& output, const QString& label = u"Shot"_s)
{
    QJsonObject o{{"seq"_L1, seq}, {"source"_L1, source}, {"label"_L1, label}, {"output"_L1, output}};
    if (in)
        o.insert("in"_L1, *in);
    if (out)
        o.insert("out"_L1, *out);
    return o;
}

// A library server scripted with stories, their cut lists and music, and a model on it with its settings in a
// temporary file.
class CutFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes the originals before the test body, so no test pays for them inside its own waits.
        ASSERT_FALSE(originals().isEmpty());
        ASSERT_TRUE(server.start());
        // Settings live in this test's temporary folder, so each test starts from empty settings.
        defaults = std::make_unique<Defaults>(m_dir.filePath(u"settings.conf"_s));
        output = m_dir.filePath(u"out"_s);
        QDir().mkpath(output);
        // A single story by default; a test that calls setStories again gets the new list on the
        // next request.
        setStories({{u"p1"_s, u"Alps"_s, 5}});
        server.on(u"GET"_s, u"/api/music"_s, ScriptedServer::Answer::json(R"({"tracks":["a/b/03.Rain.m4a"]})"));
    }

    using ScriptedServer = ScriptedHttp::ScriptedServer;

    struct Story {
        QString id, title;
        int count;
    };

    void setStories(const QList<Story>& stories)
    {
        QJsonArray list;
        for (const Story& s : stories)
            list.append(QJsonObject{{"id"_L1, s.id}, {"title"_L1, s.title}, {"count"_L1, s.count}});
        server.on(u"GET"_s, u"/api/projects"_s,
                  ScriptedServer::Answer::json(QJsonDocument(QJsonObject{{"projects"_L1, list}}).toJson()));
    }

    // Answers one story's cut list: the title is always "Alps", "count" is the number of items,
    // and "slug" is left out when none is given.
    void setEDL(const QString& id, const std::optional<QString>& slug, const QJsonArray& items)
    {
        QJsonObject edl{{"id"_L1, id}, {"title"_L1, u"Alps"_s}, {"items"_L1, items}, {"count"_L1, items.size()}};
        if (slug)
            edl.insert("slug"_L1, *slug);
        server.on(u"GET"_s, u"/api/projects/%1/edl"_s.arg(id),
                  ScriptedServer::Answer::json(QJsonDocument(edl).toJson()));
    }

    // The five cases: a normal item, an empty output name, a missing original, in = out, the rotated original.
    QJsonArray fiveItems() const
    {
        // The second entry's lowercase source name tests that a file is matched regardless of
        // case.
        return {item(1, u"DJI_0001"_s, 2, 6, u"alps_first.mp4"_s), item(2, u"dji_0002"_s, 1, 4, u""_s, u""_s),
                item(3, u"DJI_0404"_s, 0, 2, u"gone.mp4"_s), item(4, u"DJI_0001"_s, 3, 3, u"zero.mp4"_s),
                item(5, u"DJI_0003"_s, 1, 3, u"turned.mp4"_s)};
    }

    // Coroutines that return at once, wrapping a plain value as the Task that the desktop
    // callbacks must return.
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> folder) { co_return folder; }
    static QCoro::Task<bool> answerReveal(bool answered) { co_return answered; }

    std::unique_ptr<CutFlowModel> makeModel()
    {
        CutFlowModel::Desktop desktop;
        // Records the panel's message and answers with whatever `nextFolder` holds when the panel
        // is asked.
        desktop.pickFolder = [this](QString message, bool) {
            panelMessages << message;
            return answer(nextFolder);
        };
        // Records the path; the answer says whether a file manager took it, and the view tests
        // show that `false` brings up the "Copy Path" box.
        desktop.reveal = [this](QString path) {
            revealed << path;
            return answerReveal(fileManagerAnswers);
        };
        // The client has no token: the scripted server needs none.
        auto model = std::make_unique<CutFlowModel>(
            std::make_shared<const APIClient>(server.baseUrl(), std::optional<QString>()), *defaults, desktop);
        return model;
    }

    // Selects the story with the originals and save folders set, and waits for its plan.
    void plan(CutFlowModel& model, const QString& id = u"p1"_s)
    {
        // The save folder comes first and the originals second; the story is selected only after
        // indexing has found at least one video, so its rows are matched against that index.
        model.useOutputRoot(output);
        model.useOriginalsFolder(originals());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.indexCount() > 0; }, 10000));
        runTask(model.selectReel(ProjectSummary{id, u"Alps"_s, 5, {}, {}, {}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.rows().isEmpty(); }, 10000));
    }

    // Done means both no run and no worker; the two minute default allows for real ffmpeg cuts and
    // stitching.
    static bool waitRun(CutFlowModel& model, int ms = 120000)
    {
        return QTest::qWaitFor([&] { return !model.running() && !model.workerActive(); }, ms);
    }

    static double duration(const QString& file)
    {
        const auto info = runTask(MediaProbe::probeFormat(TestSupport::ffprobePath(), file));
        // -1 when ffprobe reports no duration, so a comparison fails instead of reading an empty
        // value.
        return info.duration.value_or(-1);
    }

    static QString probe(const QString& file, const QString& entries)
    {
        // `csv=p=0` prints the bare values without section names, and trimming drops the trailing
        // newline.
        return QString::fromUtf8(
                   TestSupport::runTool(TestSupport::ffprobePath(), {u"-v"_s, u"error"_s, u"-show_entries"_s, entries,
                                                                     u"-of"_s, u"csv=p=0"_s, file}))
            .trimmed();
    }

    // Fresh for each test; it holds the settings file, the save folder and any file a test puts in
    // the way.
    QTemporaryDir m_dir;
    ScriptedServer server;
    std::unique_ptr<Defaults> defaults;
    QString output;
    std::optional<QString> nextFolder;
    QStringList panelMessages;
    QStringList revealed;
    // True by default, so a reveal succeeds unless a test turns this off.
    bool fileManagerAnswers = true;
};

} // namespace CutTest
