/*
 * Checks the clip and story preview sheets against a fake player: their title and subtitle texts,
 * playing and stopping as they are shown and hidden, stepping through a story, and the spring of
 * the vertical look. The fixture builds each sheet from ClipPreview values, with the harness's
 * client, fake player and quality. Screenshots are saved in both themes and checked for faults
 * common to every sheet, and then for each sheet's own details.
 */
#include "Screenshots.h"
#include "StoriesTestSupport.h"
#include "kit/RoundedVideoFrame.h"
#include "kit/SheetDismissToolbar.h"
#include "platform/VideoView.h"
#include "stories/ClipPreviewView.h"
#include "stories/PreviewWidgets.h"
#include "stories/SegmentPlayer.h"
#include "stories/StoryPlayer.h"
#include "stories/StoryPreviewView.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QTest>

using namespace StoriesTest;

namespace {

// EngineHarness supplies client, player, quality and the clip() builder used by every test here.
class PreviewSheetsTest : public ::testing::Test, public EngineHarness {
protected:
    std::unique_ptr<ClipPreviewView> clipSheet(ClipPreview c)
    {
        // The player from fake() is moved into the sheet; tests read its state through the
        // harness's player.
        return std::make_unique<ClipPreviewView>(std::move(c), client, nullptr, fake(), quality.get());
    }
    std::unique_ptr<StoryPreviewView> storySheet(QList<ClipPreview> clips, bool vertical = false)
    {
        return std::make_unique<StoryPreviewView>(std::move(clips), client, vertical, nullptr, fake(), quality.get());
    }
    // Clips 0 to 3 come from F1 and 4 to 6 from F2, each 6 seconds long from i × 10 (clip 3 runs
    // 30 to 36); clip 1 has an empty label.
    static QList<ClipPreview> sevenClips()
    {
        QList<ClipPreview> clips;
        for (int i = 0; i < 7; ++i)
            clips << clip(i < 4 ? u"F1"_s : u"F2"_s, i * 10, i * 10 + 6, i == 1 ? QString() : u"Shot %1"_s.arg(i),
                          u"Bled, Slovenia"_s);
        return clips;
    }
};

TEST_F(PreviewSheetsTest, TheClipPreviewTexts)
{
    struct Case {
        QString label, subtitle;
        double start, end;
        QString title, line;
    };
    // Line values: 15 − 3 = 12 s reads "0:12"; 125.9 s reads "2:05", so part seconds are dropped;
    // an empty subtitle leaves only the length, without a separator.
    const Case cases[] = {
        {u"Over the lake"_s, u"Bled · 12 May"_s, 3, 15, u"Over the lake"_s, u"Bled · 12 May · 0:12"_s},
        {{}, {}, 3, 15, u"Unlabeled clip"_s, u"0:12"_s},
        {u"   "_s, {}, 10, 4, u"   "_s, u"0:00"_s}, // blanks stay; a reversed range is no length
        {u"Long"_s, u"x"_s, 0, 125.9, u"Long"_s, u"x · 2:05"_s},
    };
    for (const Case& c : cases) {
        auto sheet = clipSheet(clip(u"F1"_s, c.start, c.end, c.label, c.subtitle));
        EXPECT_EQ(sheet->windowTitle(), u"Preview"_s);
        EXPECT_EQ(sheet->titleLabel()->text(), c.title);
        EXPECT_EQ(sheet->subtitleLabel()->text(), c.line);
        // No onAdd was set, so the sheet has no add button.
        EXPECT_EQ(sheet->addButton(), nullptr);
    }
}

TEST_F(PreviewSheetsTest, TheClipPreviewLoopsWhileShownAndAddsOnceThenCloses)
{
    int added = 0;
    ClipPreview c = clip(u"F1"_s, 3, 9, u"Over the lake"_s);
    c.onAdd = [&added] { ++added; };
    auto sheet = clipSheet(c);
    ASSERT_NE(sheet->addButton(), nullptr);
    EXPECT_EQ(sheet->addButton()->text(), u"Add to story"_s);
    EXPECT_EQ(sheet->addButton()->symbol(), u"plus"_s);

    sheet->show();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(sheet->segmentPlayer().isObserving());
    // Playback seeks to the clip's start, 3.
    EXPECT_EQ(player->seeks().last().target, 3);

    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    // The first click has already accepted and closed the sheet, so this one must not run onAdd
    // again.
    sheet->addButton()->click(); // a second press before the sheet has gone
    EXPECT_EQ(added, 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(sheet->segmentPlayer().isObserving());
    // The player is left muted after closing.
    EXPECT_TRUE(player->isMuted());
}

TEST_F(PreviewSheetsTest, DoneAndEscapeCloseBothSheets)
{
    auto clipPreview = clipSheet(clip(u"F1"_s, 0, 4));
    clipPreview->show();
    QTest::keyClick(clipPreview.get(), Qt::Key_Escape);
    EXPECT_FALSE(clipPreview->isVisible());
    EXPECT_FALSE(player->isPlaying());

    auto story = storySheet(sevenClips());
    story->show();
    // Asserted because the checks below mean nothing unless playback had started.
    ASSERT_TRUE(player->isPlaying());
    story->toolbar()->doneButton()->click();
    EXPECT_FALSE(story->isVisible());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(story->storyPlayer().isObserving());
}

TEST_F(PreviewSheetsTest, TheStoryPreviewCountsStepsAndRestartsWhenShownAgain)
{
    auto sheet = storySheet(sevenClips());
    EXPECT_EQ(sheet->windowTitle(), u"Preview"_s);
    sheet->show();
    EXPECT_EQ(sheet->titleLabel()->text(), u"1 / 7 · Shot 0"_s);
    EXPECT_EQ(sheet->subtitleLabel()->text(), u"Bled, Slovenia · 0:06"_s);
    EXPECT_FALSE(sheet->previousButton()->isEnabled());
    EXPECT_TRUE(sheet->nextButton()->isEnabled());

    QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
    // An empty label reads "Untitled clip" here, where the clip sheet says "Unlabeled clip".
    EXPECT_EQ(sheet->titleLabel()->text(), u"2 / 7 · Untitled clip"_s);
    EXPECT_TRUE(sheet->previousButton()->isEnabled());
    // Five clicks reach the last clip; the sixth hits a disabled button, which click() ignores, so
    // the count stays at 7.
    for (int i = 0; i < 6; ++i)
        sheet->nextButton()->click();
    EXPECT_EQ(sheet->titleLabel()->text(), u"7 / 7 · Shot 6"_s);
    EXPECT_FALSE(sheet->nextButton()->isEnabled());

    // Showing again restarts at the first clip.
    sheet->hide();
    sheet->show();
    EXPECT_EQ(sheet->storyPlayer().index(), 0);
    EXPECT_EQ(sheet->titleLabel()->text(), u"1 / 7 · Shot 0"_s);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->isMuted());
}

TEST_F(PreviewSheetsTest, OneClipDisablesBothStepsAndAnEmptyStoryShowsNoClips)
{
    // A range that ends before it starts counts as 0:00.
    auto one = storySheet({clip(u"F1"_s, 2, 1)});
    one->show();
    EXPECT_FALSE(one->previousButton()->isEnabled());
    EXPECT_FALSE(one->nextButton()->isEnabled());
    EXPECT_EQ(one->subtitleLabel()->text(), u"0:00"_s);

    auto empty = storySheet({});
    empty->show();
    EXPECT_EQ(empty->titleLabel()->text(), u"No clips"_s);
    EXPECT_FALSE(empty->previousButton()->isEnabled());
    EXPECT_FALSE(empty->nextButton()->isEnabled());
    // With no clips, nothing is ever loaded into the player.
    EXPECT_TRUE(player->loads().isEmpty());
}

TEST_F(PreviewSheetsTest, TheVerticalLookIsOfferedOnlyForALandscapeStory)
{
    // On a story built vertical there is no toggle, and setVerticalLook(true) leaves the frame at
    // 16:9 with Fit gravity.
    auto vertical = storySheet(sevenClips(), true);
    EXPECT_EQ(vertical->verticalToggle(), nullptr);
    vertical->setVerticalLook(true);
    EXPECT_DOUBLE_EQ(vertical->videoFrame()->aspect(), 16.0 / 9.0);
    EXPECT_EQ(vertical->videoFrame()->videoView()->gravity(), VideoView::Gravity::Fit);

    auto sheet = storySheet(sevenClips());
    // A tall sheet, so the portrait frame can reach its full 480 height.
    sheet->resize(900, 1100);
    sheet->show();
    ASSERT_NE(sheet->verticalToggle(), nullptr);
    EXPECT_EQ(sheet->verticalToggle()->text(), u"Vertical"_s);
    EXPECT_FALSE(sheet->captionLabel()->isVisible());

    // The frame springs to its new shape: past it a little, then back.
    QVariantAnimation* spring = sheet->lookAnimation();
    // furthest keeps the largest value the spring emits; anything above 1.0 means it went past its
    // end.
    qreal furthest = 0;
    QObject::connect(spring, &QVariantAnimation::valueChanged, sheet.get(),
                     [&](const QVariant& v) { furthest = std::max(furthest, v.toReal()); });
    QTest::mouseClick(sheet->verticalToggle(), Qt::LeftButton);
    EXPECT_EQ(spring->state(), QAbstractAnimation::Running);
    // The curve itself is checked too: at 80% progress it is already beyond 1.
    EXPECT_GT(spring->easingCurve().valueForProgress(0.8), 1.0) << "a spring that overshoots";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return spring->state() == QAbstractAnimation::Stopped; }));
    EXPECT_GT(furthest, 1.0);
    EXPECT_DOUBLE_EQ(sheet->lookProgress(), 1.0);
    EXPECT_TRUE(sheet->verticalLook());
    EXPECT_EQ(sheet->videoFrame()->videoView()->gravity(), VideoView::Gravity::Fill);
    // 480 × 9 / 16 = 270, a portrait 9:16 frame.
    const QRect frame = sheet->videoFrame()->frameRect();
    EXPECT_EQ(frame.height(), 480);
    EXPECT_NEAR(frame.width(), 270, 1);
    EXPECT_TRUE(sheet->captionLabel()->isVisible());
    EXPECT_EQ(sheet->captionLabel()->text(), u"The vertical cut — the middle of every shot."_s);
    EXPECT_EQ(sheet->verticalToggle()->look().fill, Theme::of(sheet.get()).primary);

    // Switching back flips gravity and caption at once; the 16:9 aspect and the missing height cap
    // only hold once the spring stops.
    sheet->verticalToggle()->click();
    EXPECT_FALSE(sheet->verticalLook());
    EXPECT_EQ(sheet->videoFrame()->videoView()->gravity(), VideoView::Gravity::Fit);
    EXPECT_FALSE(sheet->captionLabel()->isVisible());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return spring->state() == QAbstractAnimation::Stopped; }));
    EXPECT_DOUBLE_EQ(sheet->videoFrame()->aspect(), 16.0 / 9.0);
    EXPECT_EQ(sheet->videoFrame()->maxFrameHeight(), std::nullopt);
}

// The spring as the pilot sees it, frame by frame at 60 a second: the video grows to the portrait height at the
// full width, then narrows past its end and settles back. Each size the video takes on the way is a whole frame of
// the look: the full width while it grows, the portrait height while it narrows, never a narrower video at the
// old height while the layout has not yet given it the new one.
TEST_F(PreviewSheetsTest, TheVerticalLookSpringsThroughInBetweenSizes)
{
    auto sheet = storySheet(sevenClips());
    sheet->resize(720, 800);
    sheet->show();
    // Posted layout requests are applied first, so the size read is the laid-out one.
    QCoreApplication::sendPostedEvents();
    VideoView* video = sheet->videoFrame()->videoView();
    const QSize landscape = video->size();
    // 688 × 9 / 16 = 387, the landscape 16:9 frame.
    ASSERT_EQ(landscape, QSize(688, 387));

    QList<QSize> resizes;
    // Records every resize the video view receives; returning false lets the event still reach the
    // view.
    struct Recorder : QObject {
        QList<QSize>* sizes;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Resize)
                sizes->append(static_cast<QResizeEvent*>(event)->size());
            return false;
        }
    } recorder;
    recorder.sizes = &resizes;
    video->installEventFilter(&recorder);

    QPropertyAnimation* spring = sheet->lookAnimation();
    sheet->setVerticalLook(true);
    // Paused, the animation no longer runs on its own timer, so each setCurrentTime alone sets its
    // value.
    spring->pause(); // the test's own clock from here on
    QList<QSize> frames;
    // 16 ms steps stand for frames at 60 a second; the size is read after each layout pass.
    for (int ms = 0; ms <= spring->duration(); ms += 16) {
        spring->setCurrentTime(ms);
        QCoreApplication::sendPostedEvents(); // the layout's pass, as before a frame is painted
        frames << video->size();
    }
    // The end time gives the resting portrait size.
    spring->setCurrentTime(spring->duration());
    QCoreApplication::sendPostedEvents();
    const QSize portrait = video->size();
    EXPECT_EQ(portrait.height(), 480);
    EXPECT_NEAR(portrait.width(), 270, 1);

    // Sets count distinct sizes only, strictly between the landscape and portrait ones.
    QSet<int> widths, heights;
    for (const QSize& frame : std::as_const(frames)) {
        if (frame.width() < landscape.width() && frame.width() > portrait.width())
            widths << frame.width();
        if (frame.height() > landscape.height() && frame.height() < portrait.height())
            heights << frame.height();
    }
    EXPECT_GE(widths.size(), 10) << "the width narrows in steps";
    EXPECT_GE(heights.size(), 3) << "the height grows in steps";
    // The narrowest frame must be at least 3 px below 270, so the width overshoots past its end.
    const int narrowest =
        std::min_element(frames.begin(), frames.end(), [](QSize a, QSize b) { return a.width() < b.width(); })->width();
    EXPECT_LE(narrowest, portrait.width() - 3) << "the spring passes its end";

    // Each resize the view actually got must keep either the landscape width or the portrait
    // height.
    for (const QSize& size : std::as_const(resizes))
        EXPECT_TRUE(size.width() == landscape.width() || size.height() == portrait.height())
            << size.width() << "×" << size.height() << " is no frame of the look";
}

// What every preview sheet shows: its screen colour, the Done bar along its foot, its video, no text cut, and the
// parts of its state whole.
void expectSheet(VideoSheet& sheet, const Theme& theme, const QImage& shot, std::initializer_list<const QWidget*> parts)
{
    // Labels any failure below with its theme.
    SCOPED_TRACE(theme.isDark ? "dark" : "light");
    const QList<const QWidget*> always{sheet.videoFrame(), sheet.toolbar()->doneButton()};
    // The video frame and Done button are checked on every sheet, along with the parts the caller
    // names.
    const QStringList faults = TestSupport::sheetFaults(sheet, theme, shot, always + QList<const QWidget*>(parts));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u"; "_s).toStdString();
}

TEST_F(PreviewSheetsTest, Screenshots)
{
    // The factory builds a sheet for each theme; the checker gets that sheet, its theme and the
    // captured image.
    TestSupport::saveScreenshots(
        u"stories"_s, u"clip-preview"_s, QSize(720, 640),
        [&](const Theme&) {
            ClipPreview c = clip(u"F1"_s, 12, 24, u"Over the lake"_s, u"Bled, Slovenia · 12 May 2026"_s);
            c.onAdd = [] {};
            return clipSheet(c);
        },
        [](ClipPreviewView& sheet, const Theme& theme, const QImage& shot) {
            expectSheet(sheet, theme, shot, {sheet.titleLabel(), sheet.subtitleLabel(), sheet.addButton()});
            EXPECT_EQ(sheet.titleLabel()->text(), u"Over the lake"_s);
        });
    // Saved by hand, because the sheet must be shown and stepped once before the capture.
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        auto sheet = storySheet(sevenClips());
        sheet->show(); // starts at the first clip; then one step on
        sheet->nextButton()->click();
        const QString path =
            TestSupport::saveScreenshot(u"stories"_s, u"story-preview"_s, *sheet, *theme, QSize(720, 720));
        // The saved file is read back, so the check sees what was written.
        expectSheet(*sheet, *theme, QImage(path),
                    {sheet->titleLabel(), sheet->subtitleLabel(), sheet->previousButton(), sheet->nextButton(),
                     sheet->verticalToggle()});
        EXPECT_EQ(sheet->titleLabel()->text(), u"2 / 7 · Untitled clip"_s);
        EXPECT_FALSE(sheet->captionLabel()->isVisible());
    }
    TestSupport::saveScreenshots(
        u"stories"_s, u"story-preview-vertical-look"_s, QSize(720, 900),
        [&](const Theme&) {
            auto sheet = storySheet(sevenClips());
            sheet->setVerticalLook(true);
            // Jumping to the animation's end captures the frame at rest, not mid-spring.
            sheet->lookAnimation()->setCurrentTime(sheet->lookAnimation()->duration()); // at rest
            return sheet;
        },
        [](StoryPreviewView& sheet, const Theme& theme, const QImage& shot) {
            expectSheet(sheet, theme, shot, {sheet.captionLabel(), sheet.verticalToggle(), sheet.nextButton()});
            // The toggle shows itself on, in the primary colour, left of its symbol.
            const QWidget* toggle = sheet.verticalToggle();
            // 6 px in from the toggle's left edge, at mid height, must fall inside its primary
            // fill.
            const QPoint inside = toggle->mapTo(&sheet, QPoint(6, toggle->height() / 2));
            EXPECT_EQ(shot.pixelColor(inside), theme.primary);
            // The upright frame leaves the screen colour on both sides of it.
            const QRect frame = sheet.videoFrame()->frameRect().translated(sheet.videoFrame()->mapTo(&sheet, QPoint()));
            // 8 px outside each side, the screen background must show, so the upright frame is
            // narrower than the sheet.
            EXPECT_EQ(shot.pixelColor(frame.left() - 8, frame.center().y()), theme.screenBg);
            EXPECT_EQ(shot.pixelColor(frame.right() + 8, frame.center().y()), theme.screenBg);
        });
    TestSupport::saveScreenshots(
        u"stories"_s, u"story-preview-vertical-story"_s, QSize(720, 720),
        [&](const Theme&) { return storySheet(sevenClips(), true); },
        [](StoryPreviewView& sheet, const Theme& theme, const QImage& shot) {
            expectSheet(sheet, theme, shot, {sheet.titleLabel(), sheet.previousButton(), sheet.nextButton()});
            EXPECT_EQ(sheet.verticalToggle(), nullptr);
        });
}

} // namespace
