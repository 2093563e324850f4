// The clip lightbox with the keyboard alone, as a screen reader hears it: what Tab reaches and in which order,
// what each stop is called, and what is announced when the clip changes.
#include "AccessibleEvents.h"
#include "ClipsTestSupport.h"
#include "LibraryFolder.h"
#include "TabWalk.h"
#include "clips/ClipLightboxView.h"
#include "clips/ClipsBrowserStore.h"
#include "clips/LightboxEngine.h"
#include "kit/Announce.h"
#include "kit/ThemedRoot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QTest>

using TestSupport::AccessibleEvents;
using TestSupport::FakePlayer;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// Four suggestions of F1 and the pilot's own clip.
constexpr const char* clipsFile = R"({"clips":[
    {"id":"s1","in":1,"out":4,"label":"Orbit","auto":true},
    {"id":"s2","in":5,"out":8,"label":"Reveal","auto":true},
    {"id":"s3","in":9,"out":12,"label":"","auto":true},
    {"id":"s4","in":13,"out":16,"label":"Pass","auto":true},
    {"id":"m1","in":16,"out":19,"label":"Mine"}]})";

class LightboxKeyboardTest : public ClipsTest::ClipsFixture {
protected:
    void SetUp() override
    {
        ClipsFixture::SetUp();
        ASSERT_TRUE(LibraryFolder::writeFile(root() + u"/flights/F1/clips.json"_s, clipsFile));
        store = std::make_unique<ClipsBrowserStore>(client());
        runTask(store->load());
        ASSERT_EQ(store->all().size(), 5);
    }

    // The lightbox on `index` of the pool, active, its clip on screen.
    ClipLightboxView* open(int index)
    {
        auto fake = std::make_unique<FakePlayer>();
        player = fake.get();
        ClipLightboxView::Host host;
        host.shownClips = [this] { return store->all(); };
        host.playAll = [] { return false; };
        window = std::make_unique<QWidget>();
        ThemedRoot::apply(window.get(), Theme::light());
        window->resize(1000, 760);
        window->show();
        auto* box = new ClipLightboxView(*store, host, index, window.get(), std::move(fake));
        box->resize(ClipLightboxView::minimumSheetSize);
        EXPECT_TRUE(TestSupport::activate(box));
        showPicture(box);
        return box;
    }

    void showPicture(ClipLightboxView* box)
    {
        player->completeSeek();
        QApplication::processEvents();
        player->setTime(box->engine()->bounds.start);
        player->setTime(box->engine()->bounds.start + 0.1);
        QApplication::processEvents();
    }

    bool settled(ClipLightboxView* box)
    {
        return waitUntil([&] {
            if (box->isVisible() && box->busy())
                showPicture(box);
            return !box->busy();
        });
    }

    // A key as the keyboard sends it: to the control with the focus, else to the window.
    static void press(ClipLightboxView* box, Qt::Key key)
    {
        QWidget* focused = box->focusWidget();
        QTest::keyClick(focused ? focused : box, key);
        QApplication::processEvents();
    }

    static QString accessibleName(QWidget* widget)
    {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    }

    static QString clipId(ClipLightboxView* box) { return box->currentClip()->clipId.value_or(QString()); }

    std::unique_ptr<ClipsBrowserStore> store;
    std::unique_ptr<QWidget> window;
    FakePlayer* player = nullptr;
};

// The picture has the focus when the lightbox opens and reads as the clip it shows; Tab goes from it through the
// filmstrip's start, end and playhead (sliders read with their times), Keep, Toss, the chevrons and Close, each named
// and ringed, and back.
TEST_F(LightboxKeyboardTest, TabReachesThePictureAndEachButtonByName)
{
    ClipLightboxView* box = open(1);
    auto* picture = box->findChild<QWidget*>(u"picture"_s);
    ASSERT_TRUE(picture);
    EXPECT_EQ(box->focusWidget(), picture);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(picture);
    EXPECT_EQ(iface->role(), QAccessible::Graphic);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Reveal, Bled, Slovenia, 2 of 5"_s);
    EXPECT_TRUE(iface->state().focusable);
    EXPECT_TRUE(iface->state().focused);

    AccessibleEvents heard;
    const TestSupport::TabWalk walk = TestSupport::walkWithTab(box, 12);
    EXPECT_TRUE(walk.closed);
    EXPECT_EQ(walk.names(), (QStringList{u"startKnob"_s, u"endKnob"_s, u"positionKnob"_s, u"keep"_s, u"toss"_s,
                                         u"previous"_s, u"next"_s, u"closeButton"_s, u"picture"_s}));
    EXPECT_EQ(walk.unringed(), QStringList()) << "each stop shows its ring";
    // The clip plays: the position has moved on by the time a loaded machine tabs to it.
    QStringList focused = heard.focused;
    if (focused.size() > 2 && QRegularExpression(u"^Position, 0:0[5-8]\\.\\d$"_s).match(focused[2]).hasMatch())
        focused[2] = u"Position, 0:05.0"_s;
    EXPECT_EQ(focused, (QStringList{u"Start, 0:05.0"_s, u"End, 0:08.0"_s, u"Position, 0:05.0"_s, u"Keep"_s, u"Toss"_s,
                                    u"Previous"_s, u"Next"_s, u"Close"_s, u"Reveal, Bled, Slovenia, 2 of 5"_s,
                                    u"Start, 0:05.0"_s}))
        << heard.focused.join(u" | "_s).toStdString();
    EXPECT_TRUE(heard.announced.isEmpty()) << heard.announced.join(u" | "_s).toStdString();
}

// From a focused button the arrows still step through the clips, and the clip shown is announced; Return and Space
// press the button. After an edit the focus is back on its button, or on the picture where the clip shown then has
// none.
TEST_F(LightboxKeyboardTest, TheArrowsStepFromAnyButtonAndReturnOrSpacePressesIt)
{
    ClipLightboxView* box = open(1);
    auto* keep = box->findChild<QAbstractButton*>(u"keep"_s);
    auto* toss = box->findChild<QAbstractButton*>(u"toss"_s);
    auto* next = box->findChild<QAbstractButton*>(u"next"_s);
    auto* picture = box->findChild<QWidget*>(u"picture"_s);
    keep->setFocus(Qt::TabFocusReason);
    AccessibleEvents heard;

    press(box, Qt::Key_Right);
    EXPECT_EQ(box->index(), 2);
    EXPECT_EQ(box->focusWidget(), keep) << "the arrow moved the clip, not the focus";
    EXPECT_EQ(heard.announced, QStringList{u"(no label), Bled, Slovenia, 3 of 5"_s});
    QWidget* notice = Announce::notice(box);
    ASSERT_TRUE(notice);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(notice)->role(), QAccessible::Notification);
    EXPECT_EQ(accessibleName(notice), u"(no label), Bled, Slovenia, 3 of 5"_s);
    EXPECT_EQ(accessibleName(picture), u"(no label), Bled, Slovenia, 3 of 5"_s);
    EXPECT_TRUE(picture->accessibleName().isEmpty()) << "named quietly: a changed name would be read with the window";
    press(box, Qt::Key_Left);
    EXPECT_EQ(box->index(), 1);
    EXPECT_EQ(heard.announced.value(heard.announced.size() - 1), u"Reveal, Bled, Slovenia, 2 of 5"_s);
    EXPECT_TRUE(heard.focused.isEmpty()) << heard.focused.join(u" | "_s).toStdString();

    // Return keeps Reveal; the lightbox moves on to the clip after it, and Keep has the focus again.
    showPicture(box);
    heard.clear();
    press(box, Qt::Key_Return);
    EXPECT_TRUE(box->busy());
    ASSERT_TRUE(settled(box));
    EXPECT_EQ(server->requests(u"POST"_s, u"/api/clips/F1"_s).size(), 1);
    EXPECT_EQ(clipId(box), u"s3"_s);
    EXPECT_EQ(box->focusWidget(), keep);
    EXPECT_EQ(heard.focused, QStringList{u"Keep"_s});
    // The keep is said by its toast, then the clip moved to, once.
    EXPECT_EQ(heard.announced, (QStringList{u"Kept — it's your clip now"_s, u"(no label), Bled, Slovenia, 3 of 5"_s}));

    // Space on Next steps; Return on Toss tosses Pass, and the pilot's own clip after it has no Toss to return to.
    next->setFocus(Qt::TabFocusReason);
    press(box, Qt::Key_Space);
    EXPECT_EQ(clipId(box), u"s4"_s);
    EXPECT_EQ(heard.announced.value(heard.announced.size() - 1), u"Pass, Bled, Slovenia, 4 of 5"_s);
    showPicture(box);
    toss->setFocus(Qt::TabFocusReason);
    heard.clear();
    press(box, Qt::Key_Return);
    ASSERT_TRUE(settled(box));
    EXPECT_EQ(clipId(box), u"m1"_s);
    EXPECT_EQ(box->focusWidget(), picture);
    // The picture says the clip as it takes the focus: once, not announced as well.
    EXPECT_EQ(heard.focused, QStringList{u"Mine, Bled, Slovenia, 4 of 4"_s});
    EXPECT_EQ(heard.announced, QStringList{u"Tossed — won't be suggested again"_s});

    // A saved trim takes its button away: the picture has the focus and says the trimmed clip, once.
    box->findChild<QWidget*>(u"startKnob"_s)->setFocus(Qt::TabFocusReason);
    press(box, Qt::Key_Right);
    auto* saveTrim = box->findChild<QAbstractButton*>(u"saveTrim"_s);
    ASSERT_TRUE(saveTrim->isVisible());
    saveTrim->setFocus(Qt::TabFocusReason);
    heard.clear();
    press(box, Qt::Key_Return);
    ASSERT_TRUE(settled(box));
    EXPECT_DOUBLE_EQ(box->currentClip()->start, 16.1);
    EXPECT_EQ(box->focusWidget(), picture);
    EXPECT_EQ(heard.focused, QStringList{u"Mine, Bled, Slovenia, 4 of 4"_s});
    EXPECT_EQ(heard.announced, QStringList{u"Trimmed"_s});

    // Return on Close closes.
    box->findChild<QAbstractButton*>(u"closeButton"_s)->setFocus(Qt::TabFocusReason);
    press(box, Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
}

} // namespace
