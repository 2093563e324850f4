#include "output/CutWindowView.h"
#include "CutTestSupport.h"
#include "RealDialogs.h"
#include "Screenshots.h"
#include "TabWalk.h"
#include "app/FolderBookmarks.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "output/OutputWidgets.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolBar>

using namespace CutTest;
using Kind = CutPlanRow::Status::Kind;

namespace {

class CutWindowViewTest : public CutFixture {
protected:
    void shoot(CutWindowView& view, const QString& name)
    {
        for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
            Theme::set(&view, *theme);
            view.setPalette(theme->palette());
            QCoreApplication::processEvents();
            TestSupport::saveScreenshot(u"output"_s, name, view, *theme, QSize(980, 560));
        }
    }
};

TEST_F(CutWindowViewTest, ListPlanRunAndStoryStates)
{
    setStories({{u"p1"_s, u"Alps"_s, 5}, {u"p2"_s, u"Single"_s, 1}, {u"p3"_s, u"Empty"_s, 0}});
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0404"_s, 12, 19.04, u"alps_01.mp4"_s),
            item(2, u"DJI_0002"_s, 1, 7.9, u"alps_02.mp4"_s, u""_s), item(3, u"DJI_0404"_s, 30, 20, u"gone.mp4"_s),
            item(4, u"DJI_0404"_s, std::nullopt, 5, u"x.mp4"_s), item(5, u"DJI_0002"_s, 2, 3, u"alps_05.mp4"_s),
            item(6, u"DJI_0001"_s, 2, 4, u"alps_06.mp4"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->reels().size() == 3; }, 10000));
    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    ASSERT_EQ(list->count(), 3);
    QStringList counts;
    for (QLabel* label : list->findChildren<QLabel*>(u"storyCount"_s))
        counts << label->text();
    EXPECT_EQ(counts, (QStringList{u"5 clips"_s, u"1 clip"_s, u"0 clips"_s}));
    EXPECT_FALSE(view.findChild<QWidget*>(u"emptyState"_s)->isVisible());
    shoot(view, u"cut-list"_s);

    // No save folder yet: the blue prompt and nothing to cut.
    Q_EMIT list->itemClicked(list->item(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->edl().has_value(); }, 10000));
    EXPECT_TRUE(view.findChild<QWidget*>(u"savePrompt"_s)->isVisible());
    EXPECT_EQ(view.footerText(), u"0 clips · 0 ready · 0 done"_s);
    auto* runAction = view.findChild<QAction*>(u"runAction"_s);
    EXPECT_EQ(runAction->text(), u"Cut 0 Clips"_s);
    EXPECT_FALSE(runAction->isEnabled());
    EXPECT_FALSE(view.findChild<QPushButton*>(u"revealFolderButton"_s)->isEnabled());
    model->setMakeStory(true);
    EXPECT_EQ(runAction->text(), u"Make Story Video"_s);
    EXPECT_FALSE(runAction->isEnabled());
    model->setMakeStory(false);
    EXPECT_FALSE(view.findChild<QComboBox*>(u"musicPicker"_s)->isEnabled());

    model->useOutputRoot(output);
    model->useOriginalsFolder(originals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->indexCount() > 0 && model->pendingCount() == 3; }, 10000));
    EXPECT_FALSE(view.findChild<QWidget*>(u"savePrompt"_s)->isVisible());
    auto* table = view.findChild<QTableWidget*>(u"planTable"_s);
    ASSERT_EQ(table->rowCount(), 6);
    EXPECT_EQ(table->item(0, 2)->text(), u"0:12 → 0:19  (7.0s)"_s);
    EXPECT_EQ(table->item(2, 2)->text(), u"0:30 → 0:20  (0.0s)"_s);
    EXPECT_EQ(table->item(3, 2)->text(), u"0:00 → 0:05  (5.0s)"_s);
    EXPECT_EQ(table->item(1, 1)->text(), u"—"_s);
    EXPECT_EQ(runAction->text(), u"Cut 3 Clips"_s);
    EXPECT_TRUE(view.findChild<QWidget*>(u"missingPrompt"_s)->isVisible());
    EXPECT_EQ(
        view.findChild<QLabel*>(u"missingPromptText"_s)->text(),
        u"1 clip have no original in this folder — copy cards verbatim (not via a photo manager, which renames files)."_s);
    EXPECT_EQ(view.findChild<QLabel*>(u"indexedLabel"_s)->text(),
              QString::number(model->indexCount()) + u" videos indexed"_s);
    auto statusText = [&](int row) {
        auto* label = table->cellWidget(row, 4)->findChild<QLabel*>(u"statusText"_s);
        return label ? label->text() : QString();
    };
    EXPECT_EQ(statusText(5), u"Ready"_s);
    EXPECT_EQ(statusText(0), u"No original"_s);
    EXPECT_EQ(statusText(2), u"Zero-length"_s);
    shoot(view, u"cut-plan"_s);

    // During a run: Stop instead of the run button, Back and the story-video controls disabled.
    model->setMakeStory(true);
    model->setTrack(u"none"_s);
    model->run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rows().at(1).status.kind() == Kind::cutting; }, 10000));
    EXPECT_FALSE(runAction->isVisible());
    EXPECT_TRUE(view.findChild<QAction*>(u"stopAction"_s)->isVisible());
    EXPECT_FALSE(view.findChild<QAction*>(u"backAction"_s)->isEnabled());
    EXPECT_FALSE(view.findChild<QCheckBox*>(u"makeStoryToggle"_s)->isEnabled());
    EXPECT_TRUE(view.findChild<QCheckBox*>(u"forceToggle"_s)->isEnabled());
    EXPECT_EQ(view.footerText(), u"6 clips · 2 ready · 0 done"_s);
    shoot(view, u"cut-running"_s);
    // What the window shows at each step of the story video: the figure from the first moment, in one place, and
    // nothing of an earlier story video.
    struct Shown {
        double progress;
        int barMaximum;
        QString text;
        QPoint place;
        bool doneShown;
    };
    auto* storyState = view.findChild<QWidget*>(u"stitchState"_s);
    const auto placeOfState = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // where the bar's layout puts it
        return storyState->mapTo(&view, QPoint(0, 0));
    };
    const QPoint idlePlace = placeOfState();
    QList<Shown> shown;
    QObject::connect(model.get(), &CutFlowModel::stitchChanged, &view, [&] {
        if (model->stitch().kind == CutFlowModel::StitchState::Kind::running)
            shown.append({model->stitch().progress, view.findChild<QProgressBar*>(u"stitchBar"_s)->maximum(),
                          view.findChild<QLabel*>(u"stitchPercent"_s)->text(), placeOfState(),
                          view.findChild<QWidget*>(u"stitchDone"_s)->isVisible()});
    });
    const auto checkShown = [&] {
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first().progress, 0);
        EXPECT_EQ(shown.first().text, u"Making the story video… 0%"_s);
        for (const Shown& s : std::as_const(shown)) {
            SCOPED_TRACE(s.progress);
            EXPECT_EQ(s.barMaximum, 1000);
            EXPECT_EQ(s.text, u"Making the story video… "_s + QString::number(int(s.progress * 100)) + u"%"_s);
            EXPECT_EQ(s.place.y(), idlePlace.y()) << "the state keeps its line";
            EXPECT_EQ(s.place, shown.first().place) << "the bar and its figure keep their place";
            EXPECT_FALSE(s.doneShown);
        }
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->stitch().kind == CutFlowModel::StitchState::Kind::running; }, 120000));
    shoot(view, u"cut-stitching"_s);

    ASSERT_TRUE(waitRun(*model));
    checkShown();
    EXPECT_EQ(placeOfState().y(), idlePlace.y());
    EXPECT_EQ(statusText(1), u"Done"_s);
    EXPECT_TRUE(view.findChild<QPushButton*>(u"revealFolderButton"_s)->isEnabled());
    EXPECT_TRUE(view.findChild<QWidget*>(u"stitchDone"_s)->isVisible());
    EXPECT_EQ(runAction->text(), u"Make Story Video"_s);
    EXPECT_TRUE(runAction->isEnabled());
    shoot(view, u"cut-done"_s);
    view.findChild<QPushButton*>(u"revealFolderButton"_s)->click();
    view.findChild<QPushButton*>(u"revealStoryButton"_s)->click();
    EXPECT_EQ(revealed, (QStringList{output + u"/alps"_s, output + u"/alps/alps_story.mp4"_s}));
    EXPECT_FALSE(RealDialogs::current<QMessageBox>()) << "a file manager answered: nothing more to say";

    // No file manager answers: the pilot is told where the files are and can copy the path.
    fileManagerAnswers = false;
    view.findChild<QPushButton*>(u"revealStoryButton"_s)->click();
    QMessageBox* told = RealDialogs::waitForMessageBox();
    ASSERT_TRUE(told);
    // The box of a link that nothing opened: the path to read and copy, the copy as the default.
    EXPECT_EQ(told->windowTitle(), u"Show in File Manager"_s);
    EXPECT_EQ(told->text(),
              u"No file manager answered. The files are in this folder; copy its path to open it elsewhere."_s);
    EXPECT_EQ(told->informativeText(), output + u"/alps"_s);
    EXPECT_EQ(RealDialogs::buttonTexts(told), (QStringList{u"Copy Path"_s, u"Close"_s}));
    EXPECT_EQ(RealDialogs::defaultButtonText(told), u"Copy Path"_s);
    ASSERT_TRUE(RealDialogs::click(told, u"Copy Path"_s));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), output + u"/alps"_s);
    ASSERT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());

    // The story video made again: the last one's "done" stays away until the new one is.
    shown.clear();
    model->run();
    ASSERT_TRUE(waitRun(*model));
    checkShown();
    ASSERT_TRUE(view.findChild<QWidget*>(u"stitchDone"_s)->isVisible());

    // Back to the list; the story-video state stays until a new selection.
    view.findChild<QAction*>(u"backAction"_s)->trigger();
    EXPECT_FALSE(model->edl());
    EXPECT_EQ(model->stitch().kind, CutFlowModel::StitchState::Kind::done);
    // Another save folder holds no story video yet.
    QTemporaryDir elsewhere;
    model->useOutputRoot(elsewhere.path());
    EXPECT_EQ(model->stitch().kind, CutFlowModel::StitchState::Kind::idle);
    EXPECT_FALSE(view.findChild<QWidget*>(u"stitchDone"_s)->isVisible());
}

// Without a mouse: the arrows move in the story list and Return chooses the story there; Tab then reaches the
// plan's toolbar and every other control, each with its ring, in both palettes.
TEST_F(CutWindowViewTest, ReturnChoosesTheStoryAndTabReachesThePlansControls)
{
    setStories({{u"p1"_s, u"Alps"_s, 1}, {u"p2"_s, u"Bay"_s, 1}});
    setEDL(u"p2"_s, u"bay"_s, {item(1, u"DJI_0404"_s, 12, 19.04, u"bay_01.mp4"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    ASSERT_TRUE(TestSupport::activate(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->reels().size() == 2; }, 10000));
    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->edl().has_value(); }, 10000));
    ASSERT_TRUE(model->selectedReel());
    EXPECT_EQ(model->selectedReel()->id, u"p2"_s);

    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        ThemedRoot::apply(&view, *theme);
        const TestSupport::TabWalk walk = TestSupport::walkWithTab(&view);
        EXPECT_TRUE(walk.closed) << walk.names().join(u", "_s).toStdString();
        EXPECT_TRUE(walk.names().contains(u"backAction"_s)) << walk.names().join(u", "_s).toStdString();
        EXPECT_TRUE(walk.unringed().isEmpty()) << walk.unringed().join(u", "_s).toStdString();
    }
}

// The mode reads as the same two radio buttons as in Settings, and the keyboard stays where the pilot works: on
// the options bar's folder once the prompt that chose it goes, on Stop once Cut turns into it, and back after.
TEST_F(CutWindowViewTest, TheModeIsARadioPairAndTheKeyboardStaysWithTheRun)
{
    setStories({{u"p1"_s, u"Bay"_s, 1}});
    setEDL(u"p1"_s, u"bay"_s, {item(1, u"DJI_0002"_s, 1, 3, u"bay_01.mp4"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    ASSERT_TRUE(TestSupport::activate(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->reels().size() == 1; }, 10000));
    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    Q_EMIT list->itemClicked(list->item(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->edl().has_value(); }, 10000));

    for (const auto& [name, text] : {std::pair{u"modeAccurate"_s, u"Frame-accurate"_s},
                                     std::pair{u"modeFast"_s, u"Fast (±1–2 s)"_s}}) {
        QAccessibleInterface* mode = QAccessible::queryAccessibleInterface(view.findChild<QWidget*>(name));
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->role(), QAccessible::RadioButton);
        EXPECT_EQ(mode->text(QAccessible::Name), text);
    }

    auto* choose = view.findChild<QPushButton*>(u"savePromptButton"_s);
    ASSERT_TRUE(choose->isVisible());
    choose->setFocus(Qt::TabFocusReason);
    model->useOutputRoot(output); // as the folder panel it opened answers
    EXPECT_FALSE(choose->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view.findChild<QWidget*>(u"saveToButton"_s));

    model->useOriginalsFolder(originals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->pendingCount() == 1; }, 10000));
    auto* toolbar = view.findChild<QToolBar*>();
    QWidget* cut = toolbar->widgetForAction(view.findChild<QAction*>(u"runAction"_s));
    QWidget* stop = toolbar->widgetForAction(view.findChild<QAction*>(u"stopAction"_s));
    cut->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cut, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->running(); }, 10000));
    EXPECT_EQ(QApplication::focusWidget(), stop);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->running(); }, 60000));
    EXPECT_EQ(QApplication::focusWidget(), view.findChild<QWidget*>(u"revealFolderButton"_s))
        << "nothing left to cut: the folder of what was cut";
}

TEST_F(CutWindowViewTest, TheOptionsFitTheNarrowestWindow)
{
    setStories({{u"p1"_s, u"Alps"_s, 1}});
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0404"_s, 12, 19.04, u"alps_01.mp4"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->reels().size() == 1; }, 10000));
    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    Q_EMIT list->itemClicked(list->item(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->edl().has_value(); }, 10000));
    model->useOutputRoot(output);
    model->useOriginalsFolder(originals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->indexCount() > 0; }, 10000));

    const auto place = [&](const QString& name) {
        auto* widget = view.findChild<QWidget*>(name);
        return QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size());
    };
    for (const int width : {980, 720}) {
        SCOPED_TRACE(width);
        view.resize(width, 560);
        QApplication::processEvents();
        const QRect force = place(u"forceToggle"_s);
        const QRect mode = place(u"modePicker"_s);
        EXPECT_FALSE(force.intersects(mode)) << "Re-cut existing clear of the mode segments";
        EXPECT_FALSE(force.intersects(place(u"indexedLabel"_s)));
        EXPECT_LE(force.right(), width);
        EXPECT_LE(place(u"indexedLabel"_s).right(), width);
        EXPECT_GE(force.width(), view.findChild<QWidget*>(u"forceToggle"_s)->minimumSizeHint().width());
        EXPECT_LE(mode.right(), width);

        // The story video's state comes on the options' line, its text and figure whole, clear of the bar and the
        // options; the line keeps its height.
        const int lineHeight = place(u"storyBar"_s).height();
        view.findChild<QWidget*>(u"stitchRunning"_s)->show();
        auto* percent = view.findChild<QLabel*>(u"stitchPercent"_s);
        percent->setText(view.stitchText(0.42));
        QApplication::processEvents();
        const QRect text = place(u"stitchPercent"_s);
        const QRect bar = place(u"stitchBar"_s);
        EXPECT_EQ(percent->text(), width == 980 ? u"Making the story video… 42%"_s : u"Story video… 42%"_s);
        EXPECT_FALSE(text.intersects(bar)) << "the bar beside the text, not over it";
        EXPECT_FALSE(text.intersects(place(u"verticalToggle"_s)));
        EXPECT_FALSE(bar.intersects(place(u"verticalToggle"_s)));
        EXPECT_GE(text.width(), percent->sizeHint().width()) << "the figure is not cut off";
        EXPECT_LE(text.right(), width);
        EXPECT_GE(bar.width(), 60);
        EXPECT_LE(bar.width(), 160);
        const QRect toggle = place(u"makeStoryToggle"_s);
        EXPECT_LT(text.top(), toggle.bottom()) << "on the options' line";
        EXPECT_GT(text.bottom(), toggle.top()) << "on the options' line";
        EXPECT_EQ(place(u"storyBar"_s).height(), lineHeight);
        view.findChild<QWidget*>(u"stitchRunning"_s)->hide();
    }
}

// Until its first figure the story video's bar is a segment that slides along the track, never a full bar.
TEST_F(CutWindowViewTest, TheStoryVideoBarMovesUntilItsFirstFigure)
{
    SlidingBusyBar bar;
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, Qt::blue);
    bar.setPalette(palette);
    bar.setTextVisible(false);
    bar.setFixedSize(160, 8);
    bar.setRange(0, 0);
    bar.show();
    const auto blueColumns = [&] {
        const QImage image = bar.grab().toImage();
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, image.height() / 2).blue() > 200 &&
                image.pixelColor(x, image.height() / 2).red() < 60)
                columns.append(x);
        return columns;
    };
    const QList<int> first = blueColumns();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const QList<int> now = blueColumns();
        return !now.isEmpty() && now != first;
    })) << "the segment moves";
    const QList<int> now = blueColumns();
    EXPECT_LT(now.size(), bar.width() * bar.devicePixelRatio() / 2) << "a segment, not a full bar";

    // With its first figure it is a plain bar again and stops moving.
    bar.setRange(0, 1000);
    bar.setValue(420);
    QApplication::processEvents();
    const QImage settled = bar.grab().toImage();
    QTest::qWait(100); // proves an absence: a segment still sliding moves within a few of its frames
    EXPECT_EQ(bar.grab().toImage(), settled);
}

// A story row's clip count draws muted in each palette, also after a switch once the rows exist: judged by the
// pixels drawn, since the row sits on the list's base colour and a label there inks with another palette role.
TEST_F(CutWindowViewTest, StoryCountsDrawMutedInEitherPalette)
{
    setStories({{u"p1"_s, u"Alps"_s, 5}});
    auto model = makeModel();
    CutWindowView view(model.get()); // at its least size
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->reels().size() == 1; }, 10000));
    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme == &Theme::dark() ? "dark" : "light");
        Theme::set(&view, *theme);
        view.setPalette(theme->palette());
        QApplication::processEvents();
        auto* count = list->findChild<QLabel*>(u"storyCount"_s);
        ASSERT_TRUE(count);
        EXPECT_EQ(count->palette().color(count->foregroundRole()), theme->muted);
        const QImage shot = list->viewport()->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const QRect area(count->mapTo(list->viewport(), QPoint(0, 0)) * scale, count->size() * scale);
        // The ink is the pixel farthest from the row's background, which the label's corner shows.
        const QColor background = shot.pixelColor(area.topLeft());
        QColor ink = background;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (distance(shot.pixelColor(x, y), background) > distance(ink, background))
                    ink = shot.pixelColor(x, y);
        EXPECT_LT(distance(ink, theme->muted), distance(ink, theme->text))
            << ink.name().toStdString() << " muted " << theme->muted.name().toStdString();
    }
}

// A row's progress bar shows its track on the row, plain or alternate, in either palette: the bar's empty part is
// what tells the pilot how far the cut has to go.
TEST_F(CutWindowViewTest, ARowsProgressTrackStandsOffTheRow)
{
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s), item(2, u"DJI_0001"_s, 2, 3, u"alps_02.mp4"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    plan(*model);
    auto* table = view.findChild<QTableWidget*>(u"planTable"_s);
    ASSERT_EQ(table->rowCount(), 2);
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        Theme::set(&view, *theme);
        view.setPalette(theme->palette());
        QApplication::processEvents();
        for (int row = 0; row < 2; ++row) {
            SCOPED_TRACE(std::string(theme->isDark ? "dark row " : "light row ") + std::to_string(row));
            model->setRowStatus(CutPlanRow::Status::cutting(0.0), row);
            QApplication::processEvents();
            auto* bar = table->cellWidget(row, 4)->findChild<QProgressBar*>(u"rowProgress"_s);
            ASSERT_TRUE(bar);
            const QImage shot = table->viewport()->grab().toImage();
            const qreal scale = shot.devicePixelRatio();
            const QRect area(bar->mapTo(table->viewport(), QPoint(0, 0)), bar->size());
            const QColor track = shot.pixelColor(area.center() * scale);
            const QColor rowColour = shot.pixelColor(QPoint(area.right() + 12, area.center().y()) * scale);
            EXPECT_GE(distance(track, rowColour), 40)
                << track.name().toStdString() << " on " << rowColour.name().toStdString();
        }
        // The story video's bar, on the bar at the window's foot.
        SCOPED_TRACE(theme->isDark ? "dark story bar" : "light story bar");
        auto* storyBar = view.findChild<QWidget*>(u"storyBar"_s);
        auto* stitch = view.findChild<QProgressBar*>(u"stitchBar"_s);
        stitch->setRange(0, 1000);
        stitch->setValue(0);
        view.findChild<QWidget*>(u"stitchRunning"_s)->show();
        QApplication::processEvents();
        ASSERT_TRUE(stitch->isVisible());
        const QImage shot = storyBar->grab().toImage();
        const qreal scale = shot.devicePixelRatio();
        const QRect area(stitch->mapTo(storyBar, QPoint(0, 0)), stitch->size());
        const QColor track = shot.pixelColor(area.center() * scale);
        const QColor barColour = shot.pixelColor(QPoint(area.left() - 6, area.center().y()) * scale);
        EXPECT_GE(distance(track, barColour), 40)
            << track.name().toStdString() << " on " << barColour.name().toStdString();
    }
}

// A row's new status cell takes the old one's place at once: the table deletes a replaced cell only later, and
// until then the old "Ready" would show under the progress bar.
TEST_F(CutWindowViewTest, AReplacedStatusCellShowsNoMore)
{
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.show();
    plan(*model);
    auto* table = view.findChild<QTableWidget*>(u"planTable"_s);
    ASSERT_EQ(table->rowCount(), 1);
    QStringList shown; // the visible status texts of the row after each change that is not "Ready"
    QObject::connect(model.get(), &CutFlowModel::rowStatusChanged, &view, [&](int row) {
        if (model->rows().at(row).status.kind() == Kind::pending)
            return;
        QStringList texts;
        for (QLabel* label : table->viewport()->findChildren<QLabel*>(u"statusText"_s))
            if (label->isVisible())
                texts << label->text();
        shown << texts.join(u'+');
    });
    model->run();
    ASSERT_TRUE(waitRun(*model));
    ASSERT_GE(shown.size(), 2) << "cutting, then done";
    EXPECT_EQ(shown.first().toStdString(), "") << "only the progress bar while cutting";
    EXPECT_EQ(shown.last().toStdString(), "Done");
    EXPECT_FALSE(shown.join(u' ').contains(u"Ready"_s)) << shown.join(u", ").toStdString();
}

// Holds every thread of the global pool, so that a search for originals stays in flight until released. Painting a
// large area uses the pool too: while it is held, the window is painted up to date and only a small button repaints;
// the toolbar's actions are triggered, since their clicks repaint whatever the action changed.
class PoolGate {
public:
    PoolGate()
    {
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    ~PoolGate() { release(); }
    void release()
    {
        m_gate.release(QThreadPool::globalInstance()->maxThreadCount() - m_released);
        m_released = QThreadPool::globalInstance()->maxThreadCount();
    }

private:
    QSemaphore m_gate;
    int m_released = 0;
};

// Cut pressed while another folder is still searched for the missing originals waits for that search and then
// cuts what it found; Stop during the wait ends it with nothing cut.
TEST_F(CutWindowViewTest, CutDuringASearchWaitsForWhatItFinds)
{
    setEDL(u"p1"_s, u"alps"_s,
           {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s), item(2, u"DJI_0404"_s, 1, 2, u"alps_02.mp4"_s)});
    QTemporaryDir extra;
    ASSERT_TRUE(QFile::copy(originals() + u"/DJI_0001.MP4"_s, extra.filePath(u"DJI_0404.MP4"_s)));
    nextFolder = extra.path();
    auto model = makeModel();
    CutWindowView view(model.get());
    view.resize(980, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->reels().size() == 1; }, 10000));
    auto* list = view.findChild<QListWidget*>(u"storyList"_s);
    Q_EMIT list->itemClicked(list->item(0));
    model->useOutputRoot(output);
    model->useOriginalsFolder(originals());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rows().size() == 2 && model->missingCount() == 1; }, 10000));
    auto* cut = view.findChild<QAction*>(u"runAction"_s);
    auto* stop = view.findChild<QAction*>(u"stopAction"_s);
    auto* search = view.findChild<QPushButton*>(u"missingPromptButton"_s);
    // The gate holds every thread of the pool: what still runs there (the last search, a large paint) ends first,
    // and the window catches up with it, so that only small repaints come while the gate is shut.
    const auto settle = [] {
        const bool idle =
            TestSupport::waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; });
        QApplication::processEvents();
        return idle;
    };

    ASSERT_TRUE(settle());
    {
        PoolGate gate;
        QTest::mouseClick(search, Qt::LeftButton);
        cut->trigger();
        EXPECT_TRUE(stop->isVisible());
        for (const CutPlanRow& row : model->rows())
            EXPECT_NE(row.status.kind(), Kind::cutting) << "nothing is cut while the search goes on";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->doneCount() == 2; }, 120000));
    EXPECT_TRUE(waitRun(*model));
    EXPECT_TRUE(QFile::exists(output + u"/alps/alps_02.mp4"_s));

    view.findChild<QCheckBox*>(u"forceToggle"_s)->click();
    ASSERT_EQ(model->pendingCount(), 2);
    QSignalSpy searched(model.get(), &CutFlowModel::indexCountChanged);
    ASSERT_TRUE(settle());
    {
        PoolGate gate;
        QTest::mouseClick(search, Qt::LeftButton);
        cut->trigger();
        stop->trigger();
        EXPECT_FALSE(model->running());
        EXPECT_TRUE(cut->isVisible());
    }
    ASSERT_TRUE(searched.wait(10000));
    EXPECT_FALSE(model->running());
    EXPECT_FALSE(model->workerActive()) << "stopped while waiting: the search's end starts no cut";
    EXPECT_EQ(model->pendingCount(), 2);
}

TEST_F(CutWindowViewTest, LoadErrorsShowTheAlertOnce)
{
    server.on(u"GET"_s, u"/api/projects"_s, ScriptedServer::Answer::withStatus(500));
    auto model = makeModel();
    CutWindowView view(model.get());
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QMessageBox*>(u"cutAlert"_s) != nullptr; }, 10000));
    auto* alert = view.findChild<QMessageBox*>(u"cutAlert"_s);
    EXPECT_EQ(alert->windowTitle(), u"Cut Reel Clips"_s);
    EXPECT_EQ(alert->text(), u"Couldn't load stories: Server returned 500."_s);
    EXPECT_TRUE(view.findChild<QWidget*>(u"emptyState"_s)->isVisible());
    EXPECT_EQ(view.findChild<QLabel*>(u"emptyTitle"_s)->text(), u"No reels yet"_s);
    EXPECT_EQ(view.findChild<QLabel*>(u"emptyDescription"_s)->text(),
              u"Build a reel on the web, iPad, or in Reels first."_s);
    shoot(view, u"cut-empty"_s);
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(model->error());
    // The music still loaded, and the picker offers it after the two fixed choices.
    auto* music = view.findChild<QComboBox*>(u"musicPicker"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return music->count() == 3; }, 5000));
    EXPECT_EQ(music->itemText(0), u"Random"_s);
    EXPECT_EQ(music->itemText(1), u"No music"_s);
    EXPECT_EQ(music->itemText(2), u"Rain  · a/b"_s.replace(u"  · "_s, u"  \u00B7  "_s));
}

// Settings shared with the Settings window: read when the model is made, written by each setter.
TEST_F(CutWindowViewTest, SettingsAreReadAtCreationAndWrittenBySetters)
{
    defaults->set(u"cut.fast"_s, true);
    defaults->set(u"cut.outputRoot.path"_s, output);
    defaults->set(u"cut.storyVertical"_s, true);
    auto model = makeModel();
    EXPECT_TRUE(model->fast());
    EXPECT_TRUE(model->storyVertical());
    EXPECT_FALSE(model->makeStory());
    EXPECT_EQ(model->outputRoot(), output);
    EXPECT_EQ(model->track(), u"random"_s);
    model->setMakeStory(true);
    model->setStoryVertical(false);
    EXPECT_TRUE(defaults->boolean(u"cut.makeStory"_s));
    EXPECT_FALSE(defaults->boolean(u"cut.storyVertical"_s));
    nextFolder = m_dir.filePath(u"other"_s);
    runTask(model->pickOutputRoot());
    EXPECT_EQ(model->outputRoot(), nextFolder);
    EXPECT_EQ(defaults->string(u"cut.outputRoot.path"_s), *nextFolder);
    EXPECT_EQ(panelMessages.last(), u"Pick the folder where the cut clips (and story video) should be saved"_s);
    EXPECT_EQ(CutFlowModel::musicBedName(u"a/b/03.Rain.m4a"_s).size(), QString(u"story_bed_.m4a"_s).size() + 36);
    EXPECT_TRUE(CutFlowModel::musicBedName(u"noext"_s).endsWith(u'.'));
}

// Settings stored another save folder while the window was open: the cut goes there, and the window says so.
TEST_F(CutWindowViewTest, ACutGoesToTheFolderSettingsStoredMeanwhile)
{
    setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0001"_s, 1, 2, u"alps_01.mp4"_s)});
    auto model = makeModel();
    CutWindowView view(model.get());
    view.show();
    plan(*model);
    const QString chosen = m_dir.filePath(u"chosen"_s);
    ASSERT_TRUE(QDir().mkpath(chosen));
    saveFolderBookmark(QUrl::fromLocalFile(chosen), u"cut.outputRoot"_s, *defaults); // as the Export tab does

    model->run();
    ASSERT_TRUE(waitRun(*model));
    EXPECT_EQ(model->outputRoot(), chosen);
    EXPECT_EQ(view.findChild<QPushButton*>(u"saveToButton"_s)->text(), u"chosen"_s);
    EXPECT_TRUE(QFileInfo::exists(chosen + u"/alps/alps_01.mp4"_s));
    EXPECT_FALSE(QFileInfo::exists(output + u"/alps/alps_01.mp4"_s));
}

} // namespace
