#include "AccessibleEvents.h"
#include "AccessibleTree.h"
#include "Contrast.h"
#include "IngestWindowTestSupport.h"
#include "Screenshots.h"
#include "TabWalk.h"
#include "WholeTexts.h"
#include "app/FileOpenRouter.h"
#include "ingest/IngestItemRow.h"
#include "ingest/IngestTexts.h"
#include "kit/ToastView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// Readable strings in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace IngestWindowTest;
using Phase = IngestQueue::Phase;
using TestSupport::waitUntil;

namespace {

CardScanner::FoundFlight flight(const QString& id,
                                std::optional<QDateTime> date = QDateTime(QDate(2024, 5, 1), QTime(12, 0)))
{
    return {u"/nowhere/"_s + id + u".LRF"_s, id, date, std::nullopt};
}

class IngestWindowViewTest : public Fixture {
protected:
    template <typename T> T* child(QWidget& view, const QString& name)
    {
        T* found = view.findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    bool shown(QWidget& view, const QString& name) { return child<QWidget>(view, name)->isVisibleTo(&view); }
    QAction* action(QWidget& view, const QString& name) { return child<QAction>(view, name); }
    QString text(QWidget& view, const QString& name) { return child<QLabel>(view, name)->text(); }

    IngestItemRow* row(QWidget& view, const QString& id)
    {
        for (IngestItemRow* each : view.findChildren<IngestItemRow*>()) {
            if (each->id() == id)
                return each;
        }
        return nullptr;
    }

    void drop(QWidget& view, QMimeData& data)
    {
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        QDropEvent dropped(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &dropped);
    }

    void shoot(QWidget& view, const QString& name)
    {
        for (const Theme* theme : {&Theme::light(), &Theme::dark()})
            TestSupport::saveScreenshot(u"ingest"_s, name, view, *theme, QSize(760, 520));
    }
};

TEST_F(IngestWindowViewTest, BannersAndToolbarFollowTheQueueAndTheTools)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();

    // Nothing queued: the empty state, no status banner, nothing to start.
    EXPECT_TRUE(shown(*view, u"emptyState"_s));
    EXPECT_EQ(text(*view, u"emptyTitle"_s), u"No flights queued"_s);
    EXPECT_EQ(text(*view, u"emptyDescription"_s),
              u"Insert a DJI SD card, drag videos here straight from the file manager, or add a folder of .LRF files "
              u"(or .MP4+.SRT for LRF-less models like the Neo 2)."_s);
    EXPECT_TRUE(shown(*view, u"emptyAddFiles"_s));
    EXPECT_TRUE(shown(*view, u"emptyAddFolder"_s));
    EXPECT_FALSE(shown(*view, u"readyBanner"_s));
    EXPECT_FALSE(shown(*view, u"finishedBanner"_s));
    EXPECT_FALSE(shown(*view, u"toolProblemsBanner"_s));
    EXPECT_FALSE(action(*view, u"startUploadAction"_s)->isEnabled());
    EXPECT_FALSE(action(*view, u"stopAction"_s)->isVisible());
    shoot(*view, u"empty"_s);

    queue->enqueue({flight(u"20240501_120000_0001"_s), flight(u"20240501_121500_0002"_s)});
    EXPECT_FALSE(shown(*view, u"emptyState"_s));
    EXPECT_TRUE(shown(*view, u"readyBanner"_s));
    EXPECT_EQ(text(*view, u"readyText"_s), u"2 flights ready — nothing has been added yet."_s);
    EXPECT_TRUE(action(*view, u"startUploadAction"_s)->isEnabled());

    // Running: Stop in place of Start, no banner. Stopping brings the ready banner back.
    work.hold = true;
    child<QPushButton>(*view, u"readyStartButton"_s)->click();
    ASSERT_TRUE(queue->running());
    EXPECT_TRUE(action(*view, u"stopAction"_s)->isVisible());
    EXPECT_FALSE(action(*view, u"startUploadAction"_s)->isVisible());
    EXPECT_FALSE(shown(*view, u"readyBanner"_s));
    EXPECT_FALSE(shown(*view, u"finishedBanner"_s));
    action(*view, u"stopAction"_s)->trigger();
    EXPECT_FALSE(queue->running());
    EXPECT_TRUE(shown(*view, u"readyBanner"_s));
    ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));

    // Tools not usable: their lines, Start disabled, and the finished banner with the counts so far.
    desk.toolProblems = {u"ffmpeg not found"_s, u"exiftool not found"_s};
    view->hide();
    view->show(); // shown again: the check runs again
    ASSERT_TRUE(waitUntil([&] { return !view->toolProblems().isEmpty(); }));
    EXPECT_TRUE(shown(*view, u"toolProblemsBanner"_s));
    EXPECT_EQ(text(*view, u"toolProblemsHeading"_s), u"Vistrane can't process flights on this computer yet:"_s);
    QStringList lines;
    for (QLabel* line : view->findChildren<QLabel*>(u"toolProblemLine"_s))
        lines << line->text();
    EXPECT_EQ(lines, (QStringList{u"• ffmpeg not found"_s, u"• exiftool not found"_s}));
    EXPECT_FALSE(action(*view, u"startUploadAction"_s)->isEnabled());
    EXPECT_FALSE(shown(*view, u"readyBanner"_s));
    EXPECT_TRUE(shown(*view, u"finishedBanner"_s));
    EXPECT_EQ(text(*view, u"finishedText"_s), u"All done — Nothing to add. You can close this window."_s);
    EXPECT_EQ(child<QLabel>(*view, u"finishedIcon"_s)->property("symbol"), u"checkmark.circle.fill"_s);
}

TEST_F(IngestWindowViewTest, RowsShowEachPhase)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();
    struct Case {
        Phase phase;
        QString indicator; // "spinner", "bar", a symbol or nothing
        int permille;
    };
    const Case cases[] = {
        {Phase::waiting(), {}, 0},
        {Phase::processing(u"telemetry"_s), u"spinner"_s, 0},
        {Phase::processing(u"proxy"_s, 0.4), u"bar"_s, 400},
        {Phase::ready(), {}, 0},
        {Phase::uploading(u"proxy.mp4"_s, 0.75), u"bar"_s, 750},
        {Phase::committing(), u"spinner"_s, 0},
        {Phase::done(u"ok"_s), u"checkmark.circle.fill"_s, 0},
        {Phase::failed(u"telemetry: no <b>GPS</b>"_s), u"xmark.circle.fill"_s, 0},
        {Phase::skipped(), u"equal.circle"_s, 0},
        {Phase::uploading(u"proxy.mp4"_s, std::nullopt), u"spinner"_s, 0},
    };
    QList<CardScanner::FoundFlight> flights;
    for (int i = 0; i < int(std::size(cases)); ++i)
        flights << flight(u"F%1"_s.arg(i));
    queue->enqueue(flights);
    for (int i = 0; i < int(std::size(cases)); ++i)
        queue->setPhase(cases[i].phase, u"F%1"_s.arg(i));

    const Theme theme = Theme::of(view.get());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.phase.label().toStdString());
        IngestItemRow* r = row(*view, u"F%1"_s.arg(i));
        ASSERT_TRUE(r);
        auto* label = r->findChild<QLabel*>(u"rowLabel"_s);
        EXPECT_EQ(label->text(), c.phase.label());
        EXPECT_EQ(label->toolTip(), c.phase.label());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        const bool spinner = r->findChild<QWidget*>(u"rowSpinner"_s)->isVisibleTo(r);
        auto* bar = r->findChild<QProgressBar*>(u"rowProgress"_s);
        auto* mark = r->findChild<QLabel*>(u"rowMark"_s);
        QString indicator = spinner                ? u"spinner"_s
                            : bar->isVisibleTo(r)  ? u"bar"_s
                            : mark->isVisibleTo(r) ? mark->property("symbol").toString()
                                                   : QString();
        EXPECT_EQ(indicator, c.indicator);
        if (c.indicator == u"bar"_s) {
            EXPECT_EQ(bar->value(), c.permille);
        }
        EXPECT_EQ(r->findChild<QToolButton*>(u"rowRemove"_s)->toolTip(), IngestTexts::removeHelp(c.phase));
        // Each row's remove button reads with the row's file, not as one of several alike.
        EXPECT_EQ(
            QAccessible::queryAccessibleInterface(r->findChild<QToolButton*>(u"rowRemove"_s))->text(QAccessible::Name),
            u"Remove F%1"_s.arg(i));
        const QColor colour = label->palette().color(QPalette::WindowText);
        const bool coloured = c.phase.kind == Phase::Kind::done || c.phase.kind == Phase::Kind::failed;
        EXPECT_EQ(colour != theme.muted, coloured);
    }
    EXPECT_EQ(row(*view, u"F8"_s)->findChild<QLabel*>(u"rowLabel"_s)->text(), u"Already in library"_s);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(view->findChild<QWidget*>(u"flightList"_s))->text(QAccessible::Name),
        u"Flights"_s);
    EXPECT_NE(row(*view, u"F6"_s)->findChild<QLabel*>(u"rowLabel"_s)->palette().color(QPalette::WindowText),
              row(*view, u"F7"_s)->findChild<QLabel*>(u"rowLabel"_s)->palette().color(QPalette::WindowText));

    // The remove button takes its row away.
    row(*view, u"F0"_s)->findChild<QToolButton*>(u"rowRemove"_s)->click();
    EXPECT_FALSE(queue->item(u"F0"_s));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // after the click's own handling
    EXPECT_FALSE(row(*view, u"F0"_s));
}

// A reader hears whose upload a bar measures: the bar reads by its flight, and the row says its figure with the
// flight's name, at once and then no more often than a reader says a bar's; never 100 percent, which the end says.
// Each flight's end is said once, as its row shows it; the banner's "Start Upload" is told apart from the toolbar's.
TEST_F(IngestWindowViewTest, AFlightsProgressIsNamedAndItsEndIsSaid)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();
    queue->enqueue({flight(u"F0"_s), flight(u"F1"_s)});
    ASSERT_TRUE(shown(*view, u"readyStartButton"_s));
    EXPECT_EQ(TestSupport::repeatedNames(view.get()), QStringList());

    IngestItemRow::setProgressInterval(300ms);
    TestSupport::AccessibleEvents events;
    queue->setPhase(Phase::uploading(u"proxy.mp4"_s, 0.22), u"F0"_s);
    auto* bar = row(*view, u"F0"_s)->findChild<QProgressBar*>(u"rowProgress"_s);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(bar);
    EXPECT_EQ(read->text(QAccessible::Name), u"Uploading F0, 22%"_s);
    EXPECT_NE(read->role(), QAccessible::ProgressBar) << "a bare figure a reader would say as any bar's";
    queue->setPhase(Phase::uploading(u"proxy.mp4"_s, 0.5), u"F0"_s);
    QTest::qWait(350);
    queue->setPhase(Phase::uploading(u"proxy.mp4"_s, 0.75), u"F0"_s);
    queue->setPhase(Phase::processing(u"proxy"_s, 0.4), u"F1"_s);
    QTest::qWait(350);
    queue->setPhase(Phase::uploading(u"proxy.mp4"_s, 1.0), u"F0"_s);
    queue->setPhase(Phase::done(u"Found 2 moments"_s), u"F0"_s);
    queue->setPhase(Phase::failed(u"no telemetry"_s), u"F1"_s);
    IngestItemRow::setProgressInterval(10s);
    EXPECT_EQ(events.announced,
              (QStringList{u"F0: Uploading proxy.mp4 22%"_s, u"F0: Uploading proxy.mp4 75%"_s,
                           u"F1: Processing — proxy, 40%"_s, u"F0: "_s + Phase::done(u"Found 2 moments"_s).label(),
                           u"F1: "_s + Phase::failed(u"no telemetry"_s).label()}));
}

TEST_F(IngestWindowViewTest, RowTextAndPictureComeFromTheItem)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();
    queue->enqueue({flight(u"dated"_s), flight(u"undated"_s, std::nullopt)});
    IngestItemRow* dated = row(*view, u"dated"_s);
    IngestItemRow* undated = row(*view, u"undated"_s);
    EXPECT_TRUE(dated->findChild<QLabel*>(u"rowDate"_s)->isVisibleTo(dated));
    EXPECT_FALSE(undated->findChild<QLabel*>(u"rowDate"_s)->isVisibleTo(undated)); // two lines only
    EXPECT_EQ(dated->findChild<QLabel*>(u"rowId"_s)->text(), u"dated"_s);

    auto placeholder = [&](IngestItemRow* r) { return r->findChild<QLabel*>(u"rowThumb"_s)->property("placeholder"); };
    EXPECT_EQ(placeholder(dated), true); // no picture yet
    const QString thumb = path(u"thumbs/dated.png"_s);
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(Qt::red);
    QDir().mkpath(path(u"thumbs"_s));
    ASSERT_TRUE(image.save(thumb));
    queue->setThumb(thumb, u"dated"_s);
    EXPECT_EQ(placeholder(dated), false);

    // The picture is read again only when its file changed.
    IngestThumbnails cache;
    EXPECT_EQ(cache.image(thumb).size(), QSize(160, 90));
    cache.image(thumb);
    EXPECT_EQ(cache.reads(), 1);
    QImage bigger(320, 180, QImage::Format_RGB32);
    bigger.fill(Qt::blue);
    ASSERT_TRUE(bigger.save(thumb)); // same name, new size
    EXPECT_EQ(cache.image(thumb).size(), QSize(320, 180));
    EXPECT_EQ(cache.reads(), 2);

    // Its file gone with the uploaded work folder, the row keeps the picture it showed; a row that never
    // showed its picture has the placeholder.
    QFile::remove(thumb);
    queue->setPhase(Phase::done(u"ok"_s), u"dated"_s);
    EXPECT_EQ(placeholder(dated), false);
    EXPECT_TRUE(cache.image(thumb).isNull());
    queue->setThumb(thumb, u"undated"_s);
    EXPECT_EQ(placeholder(undated), true);
}

TEST_F(IngestWindowViewTest, AFailedRowShowsTwoWholeLinesAndStartingAgainTriesWhatTheServerFailed)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->resize(760, 520);
    view->show();
    queue->enqueue({flight(u"F0"_s), flight(u"F1"_s), flight(u"F2"_s)});
    queue->setPhase(Phase::done(u"ok"_s), u"F1"_s);
    EXPECT_EQ(text(*view, u"readyText"_s), u"2 flights ready — 1 added to your library so far."_s);

    const QString message =
        u"proxy: ffmpeg exited 1: [h264 @ 0x5581] error while decoding MB 3 4, bytestream -5 in a frame that is "
        u"long enough to wrap\n[h264 @ 0x5581] concealing 200 DC, 200 AC, 200 MV errors in P frame\n"
        u"Error while decoding stream #0:0: Invalid data found when processing input"_s;
    queue->setPhase(Phase::failedOnServer(message), u"F0"_s);
    queue->setPhase(Phase::failed(u"telemetry: no GPS"_s), u"F2"_s);
    QApplication::processEvents();
    IngestItemRow* failed = row(*view, u"F0"_s);
    auto* label = failed->findChild<QLabel*>(u"rowLabel"_s);
    const QStringList lines = label->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE((u"Failed — "_s + message).startsWith(lines.first()));
    EXPECT_TRUE(lines.last().endsWith(u"…"_s));
    for (const QString& line : lines)
        EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
    EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing());
    EXPECT_GE(label->y(), failed->findChild<QLabel*>(u"rowDate"_s)->geometry().bottom());
    EXPECT_EQ(label->toolTip(), u"Failed — "_s + message);
    EXPECT_EQ(row(*view, u"F2"_s)->findChild<QLabel*>(u"rowLabel"_s)->text(), u"Failed — telemetry: no GPS"_s);

    // After the failures Start is there to try again what the server failed; the flight whose own file failed
    // keeps its reason, and the done row is left alone.
    QAction* start = action(*view, u"startUploadAction"_s);
    EXPECT_TRUE(start->isEnabled());
    start->trigger();
    ASSERT_TRUE(waitUntil([&] { return !queue->running() && !queue->busy(); }));
    EXPECT_EQ(queue->item(u"F0"_s)->phase.kind, Phase::Kind::done);
    EXPECT_EQ(queue->item(u"F2"_s)->phase.label(), u"Failed — telemetry: no GPS"_s);
    EXPECT_EQ(queue->item(u"F1"_s)->phase.label(), Phase::done(u"ok"_s).label());
    EXPECT_FALSE(start->isEnabled()) << "nothing left that starting again could mend";
    EXPECT_FALSE(shown(*view, u"readyBanner"_s));
}

// A tool's own line break early in its message ends the first line there: the rest still goes to the second.
TEST_F(IngestWindowViewTest, AFailuresOwnLineBreakEndsItsFirstLine)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->resize(760, 520);
    view->show();
    queue->enqueue({flight(u"F0"_s)});
    queue->setPhase(Phase::failed(u"proxy: ffmpeg exited 1:\nError while decoding stream #0:0: Invalid data "
                                  u"found when processing input\nConversion failed!"_s),
                    u"F0"_s);
    QApplication::processEvents();
    const QStringList lines = row(*view, u"F0"_s)->findChild<QLabel*>(u"rowLabel"_s)->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.first(), u"Failed — proxy: ffmpeg exited 1:"_s);
    EXPECT_TRUE(lines.last().startsWith(u"Error while decoding stream #0:0"_s)) << lines.last().toStdString();
}

TEST_F(IngestWindowViewTest, BottomBarShowsTheRunErrorAndTheStorageGauge)
{
    struct Case {
        qint64 used, quota;
        QString text; // empty: no gauge
        int permille;
    };
    const Case cases[] = {
        {0, 0, {}, 0},
        {1'234'567'890, 5'000'000'000, u"1.2 / 5 GB"_s, 246},
        {5'000'000'000, 5'000'000'000, u"5.0 / 5 GB"_s, 1000},
        {6'000'000'000, 5'000'000'000, u"6.0 / 5 GB"_s, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        work.library = {{u"A"_s}, c.quota, c.used};
        auto queue = makeQueue();
        auto view = makeView(*queue);
        view->show();
        EXPECT_FALSE(shown(*view, u"storageGauge"_s)); // nothing fetched yet
        queue->enqueue({flight(u"A"_s)});
        queue->start();
        ASSERT_TRUE(waitUntil([&] { return !queue->running() && queue->quota(); }));
        EXPECT_EQ(text(*view, u"summaryText"_s), u"1 flight · 1 already there"_s);
        EXPECT_EQ(shown(*view, u"storageGauge"_s), !c.text.isEmpty());
        EXPECT_EQ(shown(*view, u"storageText"_s), !c.text.isEmpty());
        if (c.text.isEmpty())
            continue;
        EXPECT_EQ(text(*view, u"storageText"_s), c.text);
        auto* gauge = child<QProgressBar>(*view, u"storageGauge"_s);
        EXPECT_EQ(gauge->value(), c.permille);
        // The empty part of the track stands off the bar in both palettes.
        if (c.permille >= 1000)
            continue;
        for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
            SCOPED_TRACE(theme->isDark ? "dark" : "light");
            ThemedRoot::apply(view.get(), *theme);
            const QImage picture = view->grab().toImage();
            const qreal scale = picture.devicePixelRatio();
            const QPoint empty = gauge->mapTo(view.get(), QPoint(gauge->width() - 8, gauge->height() / 2));
            const QPoint beside = gauge->mapTo(view.get(), QPoint(gauge->width() / 2, -4));
            const QColor track = picture.pixelColor(empty * scale), bar = picture.pixelColor(beside * scale);
            EXPECT_GE(TestSupport::contrast(track, bar), theme->isDark ? 2.0 : 1.5)
                << track.name().toStdString() << " on " << bar.name().toStdString();
        }
    }

    // The run's failure shows at the foot and is said, once, as it comes; again when a second start fails.
    work.fetchFailure = u"The server answered 503"_s;
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();
    EXPECT_FALSE(shown(*view, u"lastErrorText"_s));
    queue->enqueue({flight(u"B"_s)});
    TestSupport::AccessibleEvents events;
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return !queue->running() && queue->lastError(); }));
    EXPECT_TRUE(shown(*view, u"lastErrorText"_s));
    EXPECT_EQ(text(*view, u"lastErrorText"_s), *queue->lastError());
    const QString failure = *queue->lastError();
    EXPECT_EQ(events.announced.count(failure), 1) << events.announced.join(u" | "_s).toStdString();
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return !queue->running() && events.announced.count(failure) == 2; }))
        << events.announced.join(u" | "_s).toStdString();
}

TEST_F(IngestWindowViewTest, DropsOfFoldersFilesAndVideoData)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();

    QMimeData words;
    words.setText(u"hello"_s);
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(view->dropTargeted());

    // Hovering shows the outline; leaving hides it.
    QMimeData files;
    const QString card = makeCard(u"dropped-card"_s);
    const QString single = path(u"loose/DJI_20240601090000_0007_D.LRF"_s);
    ASSERT_TRUE(touch(single));
    files.setUrls({QUrl::fromLocalFile(single), QUrl::fromLocalFile(card)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(view->dropTargeted());
    EXPECT_TRUE(shown(*view, u"dropHighlight"_s));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(view->dropTargeted());
    EXPECT_FALSE(shown(*view, u"dropHighlight"_s));

    // The folder's flights come first, then the file's.
    drop(*view, files);
    ASSERT_TRUE(waitUntil([&] { return view->settled() && queue->items().size() == 3; }));
    EXPECT_EQ(ids(*queue),
              (QStringList{u"20240501_120000_0001"_s, u"20240501_121500_0002"_s, u"20240601_090000_0007"_s}));
    EXPECT_EQ(queue->item(u"20240601_090000_0007"_s)->source, single); // used where it lies

    // A video given as data is copied into the Inbox under a name of its own, twice without replacing.
    for (const QByteArray& bytes : {QByteArray("first video"), QByteArray("second video")}) {
        QMimeData movie;
        movie.setData(u"video/mp4"_s, bytes);
        drop(*view, movie);
    }
    ASSERT_TRUE(waitUntil([&] { return view->settled() && queue->items().size() == 5; }));
    const QString inbox = IngestQueue::inboxFolder();
    EXPECT_EQ(QDir(inbox).entryList(QDir::Files), (QStringList{u"Dropped video 2.mp4"_s, u"Dropped video.mp4"_s}));
    QStringList sources;
    for (const IngestQueue::Item& item : queue->items().mid(3))
        sources << QFileInfo(*item.source).path();
    EXPECT_EQ(sources, (QStringList{inbox, inbox}));
}

TEST_F(IngestWindowViewTest, CardsComeAndGoAndScanFromDcimRootOrPanel)
{
    const QString first = makeCard(u"CARD_A"_s);
    const QString second = makeCard(u"CARD_B"_s);
    auto queue = makeQueue();
    desk.mount(first);
    auto view = makeView(*queue);
    view->show();
    auto banners = [&] {
        QStringList names;
        for (QWidget* banner : view->findChildren<QWidget*>(u"cardBanner"_s))
            names << banner->findChild<QLabel*>(u"cardName"_s)->text();
        return names;
    };
    EXPECT_EQ(banners(), QStringList{u"CARD_A"_s}); // found as the window opened
    desk.mount(second);
    EXPECT_EQ(banners(), (QStringList{u"CARD_A"_s, u"CARD_B"_s}));
    desk.unmount(first);
    EXPECT_EQ(banners(), QStringList{u"CARD_B"_s});
    shoot(*view, u"card-detected"_s);

    // Each banner scans its own card, from its DCIM folder, without a panel.
    desk.mount(first);
    QList<QPushButton*> buttons = view->findChildren<QPushButton*>(u"scanCardButton"_s);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[1]->parentWidget()->property("volume"), first);
    buttons[1]->click();
    ASSERT_TRUE(waitUntil([&] { return view->settled() && queue->items().size() == 2; }));
    EXPECT_TRUE(queue->items().first().source->startsWith(first + u"/DCIM/"_s));
    EXPECT_TRUE(desk.cardPanels.isEmpty());

    // No DCIM folder, but a readable root: the root is scanned.
    const QString bare = path(u"BARE"_s);
    ASSERT_TRUE(touch(bare + u"/DJI_20240702080000_0003_D.LRF"_s));
    view->scanCard(bare);
    ASSERT_TRUE(waitUntil([&] { return view->settled() && queue->item(u"20240702_080000_0003"_s); }));
    EXPECT_TRUE(desk.cardPanels.isEmpty());

    // Neither can be read: the panel opens at the card and names its button; cancelling adds nothing.
    const QString locked = path(u"LOCKED CARD"_s);
    const qsizetype before = queue->items().size();
    view->scanCard(locked);
    ASSERT_TRUE(waitUntil([&] { return desk.cardPanels.size() == 1 && view->settled(); }));
    EXPECT_EQ(desk.cardPanels[0].start, locked);
    EXPECT_EQ(desk.cardPanels[0].message, u"Click Scan to let Vistrane scan “LOCKED CARD” for flights."_s);
    EXPECT_EQ(desk.cardPanels[0].prompt, u"Scan"_s);
    EXPECT_EQ(queue->items().size(), before);

    // Whatever folder the pilot picks there is scanned.
    const QString other = path(u"elsewhere"_s);
    ASSERT_TRUE(touch(other + u"/DJI_20240703080000_0004_D.LRF"_s));
    desk.cardAnswers.push_back(other);
    view->scanCard(locked);
    ASSERT_TRUE(waitUntil([&] { return view->settled() && queue->item(u"20240703_080000_0004"_s); }));
}

TEST_F(IngestWindowViewTest, PanelsAndOpenedFilesReachTheQueue)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    const QString card = makeCard(u"picked"_s);
    const QString a = path(u"videos/DJI_20240801100000_0010_D.LRF"_s);
    const QString b = path(u"videos/DJI_20240801110000_0011_D.LRF"_s);
    ASSERT_TRUE(touch(a) && touch(b));

    // Opened before the window shows: taken as it comes into view, and the list is emptied.
    FileOpenRouter::shared().setPending({QUrl::fromLocalFile(b)});
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->settled() && queue->items().size() == 1; }));
    EXPECT_TRUE(FileOpenRouter::shared().pending().isEmpty());

    // The empty state's button opens the same panel as the toolbar's; a cancelled panel adds nothing.
    queue->remove(u"20240801_110000_0011"_s);
    child<QPushButton>(*view, u"emptyAddFiles"_s)->click();
    action(*view, u"addFilesAction"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return view->settled() && desk.filePanels == 2; }));
    EXPECT_TRUE(queue->items().isEmpty());

    desk.folderAnswers.push_back(card);
    action(*view, u"addFolderAction"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return view->settled() && queue->items().size() == 2; }));
    desk.fileAnswers.push_back({b, a});
    action(*view, u"addFilesAction"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return view->settled() && queue->items().size() == 4; }));
    EXPECT_EQ(ids(*queue), (QStringList{u"20240501_120000_0001"_s, u"20240501_121500_0002"_s, u"20240801_110000_0011"_s,
                                        u"20240801_100000_0010"_s}));
    // A folder with nothing new says so.
    auto* toast = child<ToastView>(*view, u"ingestToast"_s);
    EXPECT_TRUE(toast->message().isEmpty());
    desk.folderAnswers.push_back(card);
    action(*view, u"addFolderAction"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return view->settled() && !toast->message().isEmpty(); }));
    EXPECT_EQ(toast->message(), u"No new flights in “"_s + QDir(card).dirName() + u"”"_s);
    EXPECT_EQ(queue->items().size(), 4);

    // While hidden nothing is taken; shown again, the waiting files are.
    view->hide();
    FileOpenRouter::shared().open({QUrl::fromLocalFile(card)});
    QCoreApplication::processEvents();
    EXPECT_FALSE(FileOpenRouter::shared().pending().isEmpty());
    view->show();
    EXPECT_TRUE(FileOpenRouter::shared().pending().isEmpty());
}

TEST_F(IngestWindowViewTest, FinishedBannerShowsTheOutcomeAndItsButtons)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();
    queue->enqueue({flight(u"A"_s), flight(u"B"_s), flight(u"C"_s), flight(u"D"_s)});
    queue->setPhase(Phase::done(u"ok"_s), u"A"_s);
    queue->setPhase(Phase::done(u"ok"_s), u"B"_s);
    queue->setPhase(Phase::skipped(), u"C"_s);
    queue->setPhase(Phase::failed(u"proxy: ffmpeg exited 1"_s), u"D"_s);
    EXPECT_TRUE(shown(*view, u"finishedBanner"_s));
    EXPECT_EQ(text(*view, u"finishedText"_s),
              u"2 flights added to your library, 1 already there, 1 didn't make it — try again any time."_s);
    EXPECT_EQ(child<QLabel>(*view, u"finishedIcon"_s)->property("symbol"), u"exclamationmark.circle.fill"_s);
    shoot(*view, u"finished-with-failure"_s);

    // The main window is gone: the window still closes.
    child<QPushButton>(*view, u"showMyFlightsButton"_s)->click();
    EXPECT_EQ(desk.mainWindowCalls, 1);
    EXPECT_FALSE(view->isVisible());
    view->show();
    child<QPushButton>(*view, u"closeButton"_s)->click();
    EXPECT_EQ(desk.mainWindowCalls, 1);
    EXPECT_FALSE(view->isVisible());
}

} // namespace
namespace {

// Every text of the list, its banners and the bottom bar whole at the window's first size and at its smallest.
TEST_F(IngestWindowViewTest, EveryTextIsWholeAtTheFirstAndTheSmallestSize)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();
    queue->enqueue(
        {flight(u"20240501_120000_0001"_s), flight(u"20240501_121500_0002"_s), flight(u"20240501_121500_0003"_s)});
    queue->setPhase(Phase::failed(u"proxy: ffmpeg exited 1: Invalid data found when processing input\n"
                                  u"Error while decoding stream #0:0"_s),
                    u"20240501_120000_0001"_s);
    queue->setPhase(Phase::done(u"ok"_s), u"20240501_121500_0002"_s);
    for (const QSize size : {QSize(720, 520), QSize(640, 420)}) {
        SCOPED_TRACE(size.width());
        for (const Theme* theme : {&Theme::light(), &Theme::dark()})
            TestSupport::saveScreenshot(u"ingest"_s, u"window-%1"_s.arg(size.width()), *view, *theme, size);
        // Rows settle their label's lines once they have their width.
        QApplication::processEvents();
        EXPECT_EQ(TestSupport::cutTexts(*view), QStringList());
    }
}

// Tab reaches the toolbar's buttons and every other control, each with a ring that shows in both palettes.
TEST_F(IngestWindowViewTest, TabReachesTheToolbarAndEveryControlWithItsRing)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->setAttribute(Qt::WA_DontShowOnScreen, false); // a window that takes the keys must be active
    view->resize(720, 520);
    queue->enqueue({flight(u"20240501_120000_0001"_s), flight(u"20240501_121500_0002"_s)});
    ASSERT_TRUE(TestSupport::activate(view.get()));
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        ThemedRoot::apply(view.get(), *theme);
        const TestSupport::TabWalk walk = TestSupport::walkWithTab(view.get());
        EXPECT_TRUE(walk.closed) << walk.names().join(u", "_s).toStdString();
        for (const QString& name :
             {u"addFilesAction"_s, u"addFolderAction"_s, u"startUploadAction"_s, u"readyStartButton"_s})
            EXPECT_TRUE(walk.names().contains(name)) << name.toStdString();
        EXPECT_TRUE(walk.unringed().isEmpty()) << walk.unringed().join(u", "_s).toStdString();
    }
}

// Tab follows the reading order: the toolbar, a card's banner, the rows, then the banner under them, although the
// rows and the card's banner were made after everything else.
TEST_F(IngestWindowViewTest, TabFollowsTheReadingOrder)
{
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
    view->resize(720, 560);
    ASSERT_TRUE(TestSupport::activate(view.get()));
    queue->enqueue({flight(u"20240501_120000_0001"_s), flight(u"20240501_121500_0002"_s)});
    desk.mount(makeCard(u"CARD"_s));
    QApplication::processEvents();
    const TestSupport::TabWalk walk = TestSupport::walkWithTab(view.get());
    EXPECT_TRUE(walk.closed) << walk.names().join(u", "_s).toStdString();
    QStringList order;
    for (const QString& name : walk.names()) {
        if (name == u"addFilesAction" || name == u"startUploadAction" || name == u"scanCardButton" ||
            name == u"rowRemove" || name == u"readyStartButton")
            order << name;
    }
    // The walk starts wherever Tab first lands: read it from the toolbar's first button on.
    const qsizetype first = order.indexOf(u"addFilesAction"_s);
    ASSERT_GE(first, 0) << walk.names().join(u", "_s).toStdString();
    order = order.mid(first) + order.first(first);
    EXPECT_EQ(order, (QStringList{u"addFilesAction"_s, u"startUploadAction"_s, u"scanCardButton"_s, u"rowRemove"_s,
                                  u"rowRemove"_s, u"readyStartButton"_s}))
        << walk.names().join(u", "_s).toStdString();
}

// A row that goes while the keyboard is on it hands the focus to its neighbour, and Tab goes on from there with its
// ring; a row removed with the mouse while it is processed leaves Tab working as well.
TEST_F(IngestWindowViewTest, TheFocusOnARowThatGoesMovesToItsNeighbour)
{
    work.hold = true;
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
    view->resize(720, 560);
    ASSERT_TRUE(TestSupport::activate(view.get()));
    queue->enqueue({flight(u"F0"_s), flight(u"F1"_s), flight(u"F2"_s), flight(u"F3"_s)});
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return queue->item(u"F0"_s)->phase.kind == Phase::Kind::processing; }));

    // Tab to the first row's remove button, and press it: the processing stops, then the row goes.
    QWidget* remove = row(*view, u"F0"_s)->removeButton();
    for (int i = 0; i < 20 && QApplication::focusWidget() != remove; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), remove);
    QTest::keyClick(remove, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !queue->item(u"F0"_s); }));
    EXPECT_EQ(QApplication::focusWidget(), row(*view, u"F1"_s)->removeButton());
    EXPECT_GE(TestSupport::ringPixels(QApplication::focusWidget()), 12);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row(*view, u"F2"_s)->removeButton());
    EXPECT_GE(TestSupport::ringPixels(QApplication::focusWidget()), 12);

    // The last row goes with the focus on it: the row above takes it.
    QWidget* last = row(*view, u"F3"_s)->removeButton();
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !queue->item(u"F3"_s); }));
    EXPECT_EQ(QApplication::focusWidget(), row(*view, u"F2"_s)->removeButton());

    // With the mouse, on the row being processed now.
    ASSERT_TRUE(waitUntil([&] { return queue->item(u"F1"_s)->phase.kind == Phase::Kind::processing; }));
    QWidget* clicked = row(*view, u"F1"_s)->removeButton();
    QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->rect().center());
    // It goes once its processing has stopped, which takes a real pipeline seconds: it says at once that it goes.
    IngestItemRow* going = row(*view, u"F1"_s);
    ASSERT_TRUE(going);
    EXPECT_EQ(going->findChild<QLabel*>(u"rowLabel"_s)->text(), u"Removing…"_s);
    EXPECT_TRUE(going->findChild<QWidget*>(u"rowSpinner"_s)->isVisibleTo(going));
    ASSERT_TRUE(waitUntil([&] { return !queue->item(u"F1"_s); }));
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from ? from : view.get(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now && now->window() == view.get()) << "Tab " << i;
        EXPECT_GE(TestSupport::ringPixels(now), 12) << now->objectName().toStdString();
    }
    // The held processing ends before the test's stand-ins go.
    queue->stop();
    ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));
}

// What the ready banner says is heard whenever it changes: flights added (by a folder, away from the keyboard), one
// removed, a run stopped. A run's own progress leaves it hidden and unsaid.
TEST_F(IngestWindowViewTest, TheReadyBannerIsSaidAsFlightsComeAndGo)
{
    work.hold = true;
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->show();
    TestSupport::AccessibleEvents events;
    queue->enqueue({flight(u"F0"_s), flight(u"F1"_s)});
    queue->enqueue({flight(u"F2"_s)});
    queue->remove(u"F2"_s);
    ASSERT_TRUE(waitUntil([&] { return !queue->item(u"F2"_s); }));
    queue->start();
    ASSERT_TRUE(waitUntil([&] { return queue->item(u"F0"_s)->phase.kind == Phase::Kind::processing; }));
    queue->stop();
    ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));
    EXPECT_EQ(events.announced, (QStringList{u"2 flights ready — nothing has been added yet."_s,
                                             u"3 flights ready — nothing has been added yet."_s,
                                             u"2 flights ready — nothing has been added yet."_s,
                                             u"2 flights ready — nothing has been added yet."_s}));
}

// Start and Stop take each other's place, and the keyboard goes with them: Space on Start leaves it on Stop, Space on
// Stop on Start, and the banner's Start on Stop, never on a row's button further on.
TEST_F(IngestWindowViewTest, StartAndStopHandTheKeyboardToEachOther)
{
    work.hold = true;
    auto queue = makeQueue();
    auto view = makeView(*queue);
    view->setAttribute(Qt::WA_DontShowOnScreen, false);
    view->resize(720, 560);
    ASSERT_TRUE(TestSupport::activate(view.get()));
    queue->enqueue({flight(u"F0"_s), flight(u"F1"_s)});
    auto* toolbar = child<QToolBar>(*view, u"ingestToolbar"_s);
    QWidget* start = toolbar->widgetForAction(action(*view, u"startUploadAction"_s));
    QWidget* stop = toolbar->widgetForAction(action(*view, u"stopAction"_s));
    auto press = [&](QWidget* button, Qt::Key key) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
        QApplication::processEvents();
    };

    press(start, Qt::Key_Space);
    ASSERT_TRUE(queue->running());
    EXPECT_EQ(QApplication::focusWidget(), stop) << QApplication::focusWidget()->objectName().toStdString();
    press(stop, Qt::Key_Space);
    ASSERT_FALSE(queue->running());
    EXPECT_EQ(QApplication::focusWidget(), start) << QApplication::focusWidget()->objectName().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));

    press(child<QPushButton>(*view, u"readyStartButton"_s), Qt::Key_Space);
    ASSERT_TRUE(queue->running());
    EXPECT_EQ(QApplication::focusWidget(), stop) << QApplication::focusWidget()->objectName().toStdString();
    queue->stop();
    ASSERT_TRUE(waitUntil([&] { return !queue->busy(); }));
}

} // namespace
