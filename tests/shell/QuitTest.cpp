/*
 * Drives the whole application through three ways of quitting: Ctrl+Q while an import transcodes,
 * Ctrl+Q while a clip is cut, and closing the last window with nothing running. Each test waits
 * for sign-in and starts its work. It then posts the quit with a zero-delay timer so that it
 * arrives once shell->exec() runs the event loop. A single-shot watchdog records a failure and
 * ends the loop if the quit never comes. Afterwards each test checks the exit code and what
 * remains: child processes read from /proc by childProcesses, work folders that complete()
 * rejects, or hidden .partial-* files.
 */
#include "AppUnderTest.h"
#include "DemoTelemetry.h"
#include "LibraryFolder.h"
#include "RealDialogs.h"
#include "RunTask.h"
#include "VideoFixtures.h"
#include "app/AuxiliaryWindow.h"
#include "ingest/IngestItemRow.h"
#include "ingest/IngestWindowView.h"
#include "output/CutFlowModel.h"
#include "output/CutRoot.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

// The processes whose parent is this one, as "pid name state"; a zombie has ended and waits to be reaped.
QStringList childProcesses()
{
    QStringList children;
    const QString self = QString::number(getpid());
    // Every entry of /proc is tried; those without a readable stat file are skipped.
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        // "pid (name) state ppid …": the name may hold spaces and parentheses itself.
        const qsizetype close = line.lastIndexOf(u')');
        // The last ')' ends the name even when the name holds ')' itself. For "1234 (my (tool)) S
        // 1000 …", rest is ["S", "1000", …], so rest[0] is the state and rest[1] the parent's pid,
        // and the entry becomes "1234 my (tool) S".
        const QStringList rest = line.mid(close + 2).split(u' ');
        // close < 0 rejects a line without a name, whatever mid() made of it.
        if (close < 0 || rest.size() < 2 || rest.at(1) != self)
            continue;
        children << pid + u' ' + line.mid(line.indexOf(u'(') + 1, close - line.indexOf(u'(') - 1) + u' ' + rest.at(0);
    }
    return children;
}

bool complete(const QString& workFolder)
{
    // A work folder counts as finished only with both flight.json and proxy.mp4 present as files.
    return QFileInfo(workFolder + u"/flight.json"_s).isFile() && QFileInfo(workFolder + u"/proxy.mp4"_s).isFile();
}

// Ctrl+Q while the import's transcodes run: the application ends them, and no half-made work folder stays to
// be counted as waiting uploads.
TEST(QuitTest, QuittingDuringAnImportEndsItsToolsAndLeavesNoHalfMadeFolder)
{
    TestSupport::AppUnderTest app;
    ASSERT_EQ(app.error(), QString());
    ASSERT_TRUE(waitUntil([&] { return app.shell->session().loggedIn(); }, 30s));
    // There are no children before the import, so any found later are its tools.
    ASSERT_TRUE(childProcesses().isEmpty()) << childProcesses().join(u", "_s).toStdString();

    // Recordings long enough that their transcodes still run when Quit comes.
    const QString card = app.path(u"slow card"_s);
    const QString media = card + u"/DCIM/100MEDIA"_s;
    ASSERT_TRUE(QDir().mkpath(media));
    for (const QString& name : {u"DJI_20240914181502_0031_D"_s, u"DJI_20240914183310_0032_D"_s}) {
        TestSupport::VideoSpec spec;
        // Forty-second recordings, each with a telemetry .SRT beside it under the same name.
        spec.duration = 40;
        ASSERT_FALSE(TestSupport::makeVideo(media, name + u".MP4"_s, spec).isEmpty());
        DemoTelemetry::Plan plan;
        plan.lat = 46.5985;
        plan.lon = 11.7230;
        plan.duration = spec.duration;
        const QString srt = DemoTelemetry::srt(DemoTelemetry::fly(plan, 10), QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(LibraryFolder::writeFile(media + u'/' + name + u".SRT"_s, srt.toUtf8()));
    }

    app.app().openWindow(WindowID::ingest);
    AuxiliaryWindow* window = app.app().window(WindowID::ingest);
    ASSERT_TRUE(window);
    auto* view = window->findChild<IngestWindowView*>();
    ASSERT_TRUE(view);
    auto* toolbar = view->findChild<QToolBar*>(u"ingestToolbar"_s);
    QTest::mouseClick(toolbar->widgetForAction(view->findChild<QAction*>(u"addFolderAction"_s)), Qt::LeftButton);
    // The real file dialog is answered with the card's folder; the queue then holds one item per
    // recording.
    QFileDialog* panel = RealDialogs::waitForFileDialog();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(RealDialogs::acceptPath(panel, card));
    ASSERT_TRUE(waitUntil([&] { return view->queue()->items().size() == 2; }, 30s));

    QTest::mouseClick(toolbar->widgetForAction(view->findChild<QAction*>(u"startUploadAction"_s)), Qt::LeftButton);
    auto transcoding = [&] {
        for (IngestItemRow* row : view->findChildren<IngestItemRow*>()) {
            // A row shows this label while its proxy transcode runs.
            if (row->findChild<QLabel*>(u"rowLabel"_s)->text() == u"Processing — proxy"_s)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(transcoding, 60s));
    ASSERT_FALSE(childProcesses().isEmpty()) << "the transcodes run";

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Posted rather than sent: it is delivered once exec() below runs the loop, and it goes to the
    // ingest window, which is made active first.
    QTimer::singleShot(0, window, [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
    QTimer unanswered;
    unanswered.setSingleShot(true);
    // Watchdog: without it, a quit that never comes would hang the test.
    QObject::connect(&unanswered, &QTimer::timeout, [] {
        ADD_FAILURE() << "Ctrl+Q did not end the application";
        QCoreApplication::quit();
    });
    unanswered.start(60s);
    // The loop runs once and ends after the tools: aboutToQuit comes once, and finds them gone.
    int aboutToQuit = 0;
    QStringList runningAtQuit;
    // Records the children at aboutToQuit, so tools still alive at that moment show up even if
    // they end later.
    const QMetaObject::Connection quitting = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
        ++aboutToQuit;
        runningAtQuit << childProcesses();
    });
    EXPECT_EQ(app.shell->exec(), 0);
    unanswered.stop();
    // The lambda captures locals of this test, so it must not outlive them.
    QObject::disconnect(quitting);

    EXPECT_EQ(aboutToQuit, 1);
    EXPECT_TRUE(runningAtQuit.isEmpty()) << runningAtQuit.join(u", "_s).toStdString();
    EXPECT_TRUE(childProcesses().isEmpty()) << childProcesses().join(u", "_s).toStdString();
    const QString pending = IngestQueue::pendingFolder();
    // Any folder left pending must be complete; a half-made one would be counted as a waiting
    // upload.
    for (const QString& name : QDir(pending).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(complete(pending + u'/' + name)) << "half-made: " << name.toStdString();
}

// Quit while a clip is being cut: its tool ends with the application, and no temporary file stays beside the clips.
TEST(QuitTest, QuittingDuringACutLeavesNoTemporaryFile)
{
    TestSupport::AppUnderTest app;
    ASSERT_EQ(app.error(), QString());
    ASSERT_TRUE(waitUntil([&] { return app.shell->session().loggedIn(); }, 30s));
    // A cut that has made its output file, as ffmpeg does first, and takes long to fill it.
    const QString slow = app.path(u"slow-ffmpeg"_s);
    // The script loops to leave its last argument, the output path, in $last. It writes one byte
    // there, sleeps 20 seconds, then runs ffmpeg with the same arguments.
    ASSERT_TRUE(LibraryFolder::writeFile(
        slow, "#!/bin/sh\nfor last; do :; done\nprintf x > \"$last\"\nsleep 20\nexec ffmpeg \"$@\"\n"));
    QFile(slow).setPermissions(QFile(slow).permissions() | QFileDevice::ExeOwner);
    qputenv("ALTIVARDEN_FFMPEG", slow.toUtf8());
    // Unsets the variable on every exit from the test, ASSERT returns included, so later tests run
    // without it.
    const auto restore = qScopeGuard([] { qunsetenv("ALTIVARDEN_FFMPEG"); });

    app.app().openWindow(WindowID::cut);
    AuxiliaryWindow* window = app.app().window(WindowID::cut);
    ASSERT_TRUE(window);
    QListWidget* stories = nullptr;
    // Assigns inside the condition, so stories holds the list once it exists and has items.
    ASSERT_TRUE(waitUntil([&] { return (stories = window->findChild<QListWidget*>(u"storyList"_s)) && stories->count(); }));
    QTest::mouseClick(stories->viewport(), Qt::LeftButton, {}, stories->visualItemRect(stories->item(0)).center());
    QPushButton* save = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (save = window->findChild<QPushButton*>(u"savePromptButton"_s)) && save->isVisible(); }));
    QTest::mouseClick(save, Qt::LeftButton);
    const QString out = app.path(u"Cut clips"_s);
    QDir().mkpath(out);
    ASSERT_TRUE(RealDialogs::acceptPath(RealDialogs::waitForFileDialog(), out));
    CutFlowModel* model = window->findChild<CutRoot*>()->model();
    auto* runAction = window->findChild<QAction*>(u"runAction"_s);
    ASSERT_TRUE(waitUntil([&] { return model->pendingCount() > 0 && runAction->isEnabled(); }, 60s));
    runAction->trigger();
    // The folder of the first row's output, where the cut's temporary file appears.
    const QString folder = QFileInfo(model->rows().constFirst().outURL).path();
    // QDir::Hidden is needed because the names begin with a dot.
    auto temporaries = [&] { return QDir(folder).entryList({u".partial-*"_s}, QDir::Files | QDir::Hidden); };
    ASSERT_TRUE(waitUntil([&] { return !temporaries().isEmpty(); }, 60s));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTimer::singleShot(0, window, [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); });
    QTimer unanswered;
    unanswered.setSingleShot(true);
    QObject::connect(&unanswered, &QTimer::timeout, [] {
        ADD_FAILURE() << "Ctrl+Q did not end the application";
        // exit(1) ends the loop with a code other than 0, so the exit-code check below fails too.
        QCoreApplication::exit(1);
    });
    unanswered.start(60s);
    EXPECT_EQ(app.shell->exec(), 0);
    unanswered.stop();
    EXPECT_EQ(temporaries(), QStringList());
}

// With nothing to wait for, the quit that closing the last window asks for goes through at once.
TEST(QuitTest, ClosingTheLastWindowWithNothingRunningEndsTheLoop)
{
    TestSupport::AppUnderTest app;
    ASSERT_EQ(app.error(), QString());
    ASSERT_TRUE(waitUntil([&] { return app.shell->session().loggedIn(); }, 30s));
    // The QPointer goes null if the window is deleted before the timer fires.
    QPointer<MainWindow> window = app.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    QTimer::singleShot(0, window, [window] { window->close(); });
    QTimer unanswered;
    unanswered.setSingleShot(true);
    // Not quit(): a quit held back for good would hold this one too.
    QObject::connect(&unanswered, &QTimer::timeout, [] {
        ADD_FAILURE() << "the quit was held back";
        QCoreApplication::exit(1);
    });
    unanswered.start(30s);
    int aboutToQuit = 0;
    const QMetaObject::Connection quitting =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { ++aboutToQuit; });
    EXPECT_EQ(app.shell->exec(), 0);
    unanswered.stop();
    QObject::disconnect(quitting);
    // Exactly one aboutToQuit: the loop ran once and ended.
    EXPECT_EQ(aboutToQuit, 1);
}

} // namespace
