/*
 * Drives the import window end to end against a scripted server on the loopback that stands in for
 * the library. makeMedia writes short real videos with subtitle telemetry into the scratch folder.
 * An Application builds a session, themes and the queue owner, and opens an offscreen IngestRoot
 * over them. Each step then waits, with a timeout, for the queue or the window to reach a state.
 * SetUp points XDG_DATA_HOME at the scratch folder and turns geocoding off, and TearDown puts the
 * variable back. The first test covers signing out and in mid-run and switching accounts. The
 * second makes the commit refuse for lack of space and checks that a retry skips processing.
 */
#include "../tools/StandinTestSupport.h"
#include "IngestWindowTestSupport.h"
#include "MemorySecretStore.h"
#include "Screenshots.h"
#include "app/FileOpenRouter.h"
#include "app/SignedOutWindowNotice.h"
#include "ingest/IngestItemRow.h"
#include "ingest/IngestQueueOwner.h"
#include "ingest/IngestRoot.h"
#include "kit/ThemeManager.h"
#include "library/AppModel.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <atomic>

using namespace StandinTest;
using TestSupport::waitUntil;
using Kind = IngestQueue::Phase::Kind;

namespace {

// A DJI subtitle file with one positioned cue per second.
QByteArray srtText(int seconds)
{
    // Writes one cue per second. For i = 2 the cue is numbered 3, runs 00:00:02,000 to
    // 00:00:03,000 and has latitude 46.3602, which grows by 0.0001 each second. The minutes field
    // stays at 00, so counts only up to 60 give valid times.
    QByteArray out;
    for (int i = 0; i < seconds; ++i) {
        out += u"%1\n00:00:%2,000 --> 00:00:%3,000\n<font size=\"28\">FrameCnt: %1\n"
               u"[iso: 100] [latitude: %4] [longitude: 14.0900] [rel_alt: 10.0 abs_alt: 500.0]</font>\n\n"_s.arg(i + 1)
                   .arg(i, 2, 10, QChar(u'0'))
                   .arg(i + 1, 2, 10, QChar(u'0'))
                   .arg(46.36 + i * 0.0001, 0, 'f', 4)
                   .toUtf8();
    }
    return out;
}

// Window commands that do nothing, so anything the window asks to open has no effect here.
class Commands : public WindowCommands {
public:
    void openWindow(WindowID) override {}
    void openSettings() override {}
};

// One application's session, themes and import queues, signed out at first, and the import window on them.
struct Application {
    // Members are built in declaration order: secrets before app, and app before owner. Each
    // object that another takes already exists when it is passed.
    explicit Application(Defaults& defaults)
        : app(secrets, defaults, DevSwitches()), themes(defaults), owner(app, defaults)
    {
    }
    std::unique_ptr<IngestRoot> window()
    {
        // The root shares the application's session and queue owner and uses the desk's stubbed
        // desktop hooks.
        auto root = std::make_unique<IngestRoot>(ScreenContext{app, themes, commands}, owner, desk.desktop());
        // Lets show() lay the window out without putting it on screen. The 760×520 size matches
        // the screenshots taken later.
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(760, 520);
        root->show();
        return root;
    }

    MemorySecretStore secrets;
    AppModel app;
    ThemeManager themes;
    Commands commands;
    IngestQueueOwner owner;
    IngestWindowTest::Desk desk;
};

class IngestWindowStandinTest : public StandinFixture {
protected:
    void SetUp() override
    {
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"tok-w"_s;
        m_options.quota = 5'000'000'000;
        StandinFixture::SetUp();
        // Saves the old value for TearDown, so anything the app stores under the data home lands
        // in this test's scratch folder.
        m_savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (scratch() + u"/data"_s).toUtf8());
        defaults = std::make_unique<Defaults>(scratch() + u"/settings.conf"_s);
        defaults->set(u"ingest.geocode"_s, false); // no lookups beyond the loopback
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_savedData); }

    // Two recordings on a card, each with its subtitle telemetry, and a third one opened on its own.
    void makeMedia()
    {
        // Three seconds of video, to match the three cues that srtText(3) writes.
        TestSupport::VideoSpec spec;
        spec.duration = 3;
        // Two recordings on a card's DCIM tree and one on its own. The third name's date, time and
        // number give the id 20240502_080000_0003 that the tests look up.
        for (const QString& name :
             {u"card/DCIM/100MEDIA/DJI_20240501123456_0001_D"_s, u"card/DCIM/100MEDIA/DJI_20240501124000_0002_D"_s,
              u"loose/DJI_20240502080000_0003_D"_s}) {
            const QFileInfo target(scratch() + u'/' + name);
            ASSERT_TRUE(QDir().mkpath(target.path()));
            // makeVideo returns the path it wrote, which is empty on failure.
            ASSERT_FALSE(TestSupport::makeVideo(target.path(), target.fileName() + u".MP4"_s, spec).isEmpty());
            // The subtitle file sits beside the video with the same base name and a .SRT suffix.
            ASSERT_TRUE(LibraryFolder::writeFile(target.filePath() + u".SRT"_s, srtText(3)));
        }
    }

    QByteArray m_savedData;
    std::unique_ptr<Defaults> defaults;
};

TEST_F(IngestWindowStandinTest, AWholeImportThroughTheWindow)
{
    makeMedia();
    // Built after the media exist. The session starts signed out, so the window opens on the
    // notice.
    Application application(*defaults);
    AppModel& app = application.app;
    IngestQueueOwner& owner = application.owner;
    IngestWindowTest::Desk& desk = application.desk;
    std::unique_ptr<IngestRoot> shown = application.window();
    IngestRoot& root = *shown;
    EXPECT_EQ(root.notice()->isVisibleTo(&root), true);
    EXPECT_EQ(root.notice()->message(), SignedOutWindowNotice::importMessage());

    // A file opened while signed out waits; it is taken once the signed-in window shows.
    const QUrl loose = QUrl::fromLocalFile(scratch() + u"/loose/DJI_20240502080000_0003_D.MP4"_s);
    // While signed out the window shows no view, so the opened file must stay pending after the
    // event loop runs.
    FileOpenRouter::shared().setPending({loose});
    QCoreApplication::processEvents();
    EXPECT_EQ(FileOpenRouter::shared().pending(), QList<QUrl>{loose});
    runTask(app.signIn(server->baseUrl(), u"tok-w"_s));
    ASSERT_TRUE(root.view());
    EXPECT_TRUE(root.view()->isVisibleTo(&root));
    IngestWindowView& view = *root.view();
    ASSERT_TRUE(waitUntil([&] { return view.settled() && owner.queue()->items().size() == 1; }, 30s));
    EXPECT_TRUE(FileOpenRouter::shared().pending().isEmpty());
    IngestQueue& queue = *owner.queue();

    // The answer is queued before the action, so the stubbed folder panel returns the card. Its
    // two recordings bring the list to three.
    desk.folderAnswers.push_back(scratch() + u"/card"_s);
    view.findChild<QAction*>(u"addFolderAction"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return view.settled() && queue.items().size() == 3; }, 30s));
    EXPECT_EQ(view.findChild<QLabel*>(u"readyText"_s)->text(), u"3 flights ready — nothing has been added yet."_s);

    view.findChild<QPushButton*>(u"readyStartButton"_s)->click();
    ASSERT_TRUE(queue.running());
    // Waits for a processing item that carries a progress value, so the screenshot shows a bar and
    // not a spinner.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::any_of(queue.items().begin(), queue.items().end(), [](const IngestQueue::Item& item) {
                return item.phase.kind == Kind::processing && item.phase.progress;
            });
        },
        60s));
    for (const Theme* theme : {&Theme::light(), &Theme::dark()})
        TestSupport::saveScreenshot(u"ingest"_s, u"run-in-progress"_s, root, *theme, QSize(760, 520));

    // Signing out mid-run shows the notice and leaves the run going; signing in again shows it where it got to.
    const auto labels = [&] {
        QStringList out;
        for (IngestItemRow* row : view.findChildren<IngestItemRow*>())
            out << row->findChild<QLabel*>(u"rowLabel"_s)->text();
        return out;
    };
    const QStringList before = labels();
    app.signOut();
    EXPECT_TRUE(root.notice()->isVisibleTo(&root));
    EXPECT_EQ(labels(), before) << "no row reset";
    EXPECT_TRUE(queue.running());
    // The upload count rising while signed out shows that the run goes on without a session on
    // screen.
    ASSERT_TRUE(waitUntil([&] { return queue.uploadedCount() > 0; }, 120s)) << "the run goes on while signed out";
    runTask(app.signIn(server->baseUrl(), u"tok-w"_s));
    // The same view object comes back after signing in; it is not rebuilt.
    ASSERT_EQ(root.view(), &view);
    EXPECT_TRUE(view.isVisibleTo(&root));
    EXPECT_TRUE(labels().contains(u"Done"_s) || labels().filter(u"Done — "_s).size() > 0)
        << labels().join(u", "_s).toStdString();
    // The run may already have ended by now, so Stop and Start are checked only while it runs.
    if (queue.running()) {
        EXPECT_TRUE(view.findChild<QAction*>(u"stopAction"_s)->isVisible());
        EXPECT_FALSE(view.findChild<QAction*>(u"startUploadAction"_s)->isVisible());
    }

    // Long timeouts, because the pipeline really processes each video.
    ASSERT_TRUE(waitUntil([&] { return !queue.running() && !queue.busy(); }, 180s));
    const QList<IngestItemRow*> rows = view.findChildren<IngestItemRow*>();
    EXPECT_EQ(rows.size(), 3);
    for (IngestItemRow* row : rows) {
        EXPECT_EQ(queue.item(row->id())->phase.kind, Kind::done);
        // "Done", or "Done — " and the server's word on the flight.
        EXPECT_TRUE(row->findChild<QLabel*>(u"rowLabel"_s)->text().startsWith(u"Done"_s)) << row->id().toStdString();
        EXPECT_EQ(row->findChild<QLabel*>(u"rowMark"_s)->property("symbol"), u"checkmark.circle.fill"_s);
    }
    EXPECT_TRUE(view.findChild<QWidget*>(u"finishedBanner"_s)->isVisibleTo(&view));
    EXPECT_EQ(view.findChild<QLabel*>(u"finishedText"_s)->text(),
              u"All done — 3 flights added to your library. You can close this window."_s);
    EXPECT_EQ(view.findChild<QLabel*>(u"summaryText"_s)->text(), u"3 flights · 3 uploaded"_s);
    EXPECT_TRUE(view.findChild<QProgressBar*>(u"storageGauge"_s)->isVisibleTo(&view));
    EXPECT_TRUE(view.findChild<QLabel*>(u"storageText"_s)->text().endsWith(u" / 5 GB"_s));
    for (const Theme* theme : {&Theme::light(), &Theme::dark()})
        TestSupport::saveScreenshot(u"ingest"_s, u"finished"_s, root, *theme, QSize(760, 520));
    const FlightUploader uploader(client());
    EXPECT_EQ(runTask(uploader.fetchLibrary()).ids,
              (QSet<QString>{u"20240501_123456_0001"_s, u"20240501_124000_0002"_s, u"20240502_080000_0003"_s}));

    // Signing out shows the notice and keeps the rows; signing in again finds them unchanged.
    app.signOut();
    EXPECT_TRUE(root.notice()->isVisibleTo(&root));
    runTask(app.signIn(server->baseUrl(), u"tok-w"_s));
    EXPECT_EQ(root.view(), &view);
    EXPECT_TRUE(view.isVisibleTo(&root));
    EXPECT_EQ(queue.items().size(), 3);

    // Another token: the window shows a spinner, no list, until the account's details tell. This one's cannot be
    // told (the library refuses the token), so it is another library: a new queue, and the window shows it.
    QPointer<IngestQueue> previous = &queue;
    // A token the library refuses. The root drops its view at once and shows the checking spinner
    // until a new queue is ready.
    runTask(app.signIn(server->baseUrl(), u"someone-else"_s));
    EXPECT_EQ(root.view(), nullptr);
    EXPECT_TRUE(root.findChild<QWidget*>(u"checkingAccount"_s)->isVisibleTo(&root));
    ASSERT_TRUE(waitUntil([&] { return root.view() != nullptr; }));
    // QPointer becomes null if the old queue is deleted, so this comparison never reads a dangling
    // pointer.
    EXPECT_NE(root.view()->queue(), previous.data());
    EXPECT_EQ(root.view()->queue(), owner.queue());
    EXPECT_TRUE(root.view()->findChild<QWidget*>(u"emptyState"_s)->isVisibleTo(root.view()));
}

// A flight whose commit the library refused for want of space keeps its processed files: once there is room,
// starting again sends them as they are, without processing the video again. The refusal reads whole in the
// tooltip of the bottom bar, and ends in "…" where the window is too narrow for it.
TEST_F(IngestWindowStandinTest, AFlightWhoseUploadFailedIsSentAgainAsItWasProcessed)
{
    makeMedia();
    const QString id = u"20240502_080000_0003"_s;
    // The flag is read by the server's handler and cleared by the test once there is room.
    std::atomic<bool> full = true;
    server->on(u"POST"_s, u"/api/flights/"_s + id + u"/commit"_s, [&](const ScriptedServer::Request& request) {
        if (full)
            return ScriptedServer::Answer::json(
                R"({"detail":"this flight needs 1.2 MB, 0.3 MB are free of your 5000.0 MB"})", 413);
        return library->handle(request);
    });
    Application application(*defaults);
    runTask(application.app.signIn(server->baseUrl(), u"tok-w"_s));
    IngestQueueOwner& owner = application.owner;
    std::unique_ptr<IngestRoot> shown = application.window();
    IngestRoot& root = *shown;
    ASSERT_TRUE(root.view());
    IngestWindowView& view = *root.view();
    IngestQueue& queue = *owner.queue();
    QList<Kind> seen;
    // Records this item's phase kind on every change, so the retry can be checked for a processing
    // step.
    QObject::connect(&queue, &IngestQueue::itemChanged, &queue, [&] { seen << queue.item(id)->phase.kind; });

    view.importURLs({QUrl::fromLocalFile(scratch() + u"/loose/DJI_20240502080000_0003_D.MP4"_s)});
    ASSERT_TRUE(waitUntil([&] { return view.settled() && queue.items().size() == 1; }, 30s));
    QTest::mouseClick(view.findChild<QPushButton*>(u"readyStartButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !queue.running() && !queue.busy(); }, 120s));
    ASSERT_EQ(queue.item(id)->phase.kind, Kind::failed) << queue.item(id)->phase.label().toStdString();
    // The queue's error is the fixed "Storage quota exceeded — " prefix followed by the server's
    // detail.
    const QString refusal = u"Storage quota exceeded — this flight needs 1.2 MB, 0.3 MB are free of your 5000.0 MB"_s;
    EXPECT_EQ(queue.lastError(), refusal);
    EXPECT_TRUE(seen.contains(Kind::processing));

    // At the window's least width the reason is read whole, on as many lines as it takes, inside the window.
    auto* message = view.findChild<QLabel*>(u"lastErrorText"_s);
    // Shrinks to the least size and lets the layout settle before measuring.
    root.resize(root.minimumSize());
    QApplication::processEvents();
    EXPECT_EQ(message->text(), refusal);
    // Wraps the refusal at the label's width with a height of 10000, so the rectangle's height is
    // the room every line needs.
    const QRect lines = message->fontMetrics().boundingRect(QRect(0, 0, message->contentsRect().width(), 10000),
                                                            Qt::TextWrapAnywhere, refusal);
    EXPECT_GE(message->contentsRect().height(), lines.height()) << "every line in the label";
    EXPECT_TRUE(QRect(QPoint(0, 0), root.size()).contains(QRect(message->mapTo(&root, QPoint(0, 0)), message->size())))
        << "inside the window";
    for (const Theme* theme : {&Theme::light(), &Theme::dark()})
        TestSupport::saveScreenshot(u"ingest"_s, u"quota-refused"_s, root, *theme, root.minimumSize());
    root.resize(760, 520);

    // Room is made and the record is cleared, so only the retry's phases are counted.
    full = false;
    seen.clear();
    auto* toolbar = view.findChild<QToolBar*>(u"ingestToolbar"_s);
    // Clicks the toolbar's button for the action, so the press goes through the widget a user
    // would press.
    QTest::mouseClick(toolbar->widgetForAction(view.findChild<QAction*>(u"startUploadAction"_s)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !queue.running() && !queue.busy(); }, 60s));
    EXPECT_EQ(queue.item(id)->phase.kind, Kind::done) << queue.item(id)->phase.label().toStdString();
    // The processed files are kept, so the retry goes straight to uploading.
    EXPECT_FALSE(seen.contains(Kind::processing)) << "processed again";
    EXPECT_TRUE(seen.contains(Kind::uploading));
    const FlightUploader uploader(client());
    EXPECT_EQ(runTask(uploader.fetchLibrary()).ids, QSet<QString>{id});
}

} // namespace
