/*
 * Exercises the player's widgets one at a time, without a running player. Pure text helpers of the
 * read-outs, clip cards and confirmations are checked by exact string. Overlays, the marks row,
 * the nav header and the clip strip are shown off-screen or in a host. Their hit-testing, grabbed
 * pixel colours, geometry and signals are then inspected. The strip's confirmer is replaced by a
 * recorder so the tests answer dialogs themselves. Two screenshot tests build sample pages in each
 * theme, check that no part is cut off or overlapped, and save images.
 */
#include "PlayerTestSupport.h"
#include "Screenshots.h"
#include "WholeTexts.h"
#include "app/SuggestedBadge.h"
#include "kit/Font.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "player/ClipCard.h"
#include "player/ClipStrip.h"
#include "player/GlassChip.h"
#include "player/MarkControls.h"
#include "player/NavHeader.h"
#include "player/PlayerMarks.h"
#include "player/PlayerOverlays.h"
#include "player/PlayerReadouts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// The last Clip field is always unset, and isAuto stays unset unless given; the strip treats an
// unset flag as the pilot's own clip.
Clip clip(QString id, double start, double end, QString label, std::optional<bool> isAuto = std::nullopt)
{
    return Clip{std::move(id), start, end, std::move(label), isAuto, std::nullopt};
}

// Only id and title are filled; the other summary fields keep their defaults.
ProjectSummary story(QString id, QString title)
{
    ProjectSummary s;
    s.id = std::move(id);
    s.title = std::move(title);
    return s;
}

// Separators become an em dash so a whole menu compares as one QStringList.
QStringList texts(const QMenu& menu)
{
    QStringList out;
    for (QAction* action : menu.actions())
        out << (action->isSeparator() ? u"—"_s : action->text());
    return out;
}

// Coordinates print four decimals with a hemisphere letter and no sign. 2500 m is 2.5 km or 1.6 mi
// (2500 / 1609.34 ≈ 1.55), and 754 s is 12:34. A clip length replaces the distance with CLIP and
// tenths: 12.34 gives 0:12.3. A missing distance shows 0.0.
TEST(PlayerReadouts, Texts)
{
    EXPECT_EQ(PlayerReadouts::coordinateText(47.37694, 8.54167), u"47.3769°N 8.5417°E"_s);
    EXPECT_EQ(PlayerReadouts::coordinateText(-33.86882, -151.20929), u"33.8688°S 151.2093°W"_s);
    EXPECT_EQ(PlayerReadouts::coordinateText(0, 0), u"0.0000°N 0.0000°E"_s);
    EXPECT_EQ(PlayerReadouts::coordinateText(std::nullopt, std::nullopt), QString());
    EXPECT_EQ(PlayerReadouts::hudInfoText(std::nullopt, 2500, 754, false), u"1.6 mi · 12:34"_s);
    EXPECT_EQ(PlayerReadouts::hudInfoText(std::nullopt, 2500, 754, true), u"2.5 km · 12:34"_s);
    EXPECT_EQ(PlayerReadouts::hudInfoText(std::nullopt, std::nullopt, 0, true), u"0.0 km · 0:00"_s);
    EXPECT_EQ(PlayerReadouts::hudInfoText(12.34, 2500, 754, false), u"CLIP · 0:12.3"_s);
    EXPECT_EQ(PlayerReadouts::clockText(75, 754), u"1:15 / 12:34"_s);
    EXPECT_EQ(PlayerReadouts::scaleText(true), u"150 m"_s);
    EXPECT_EQ(PlayerReadouts::scaleText(false), u"500 ft"_s);
}

// Reuses the model fixture only to get an opened model and units for the overlays.
class Overlays : public PlayerTest::ModelFixture {};

// Clicks in the overlays' corners reach the widget beneath; only the recenter button takes its own.
TEST_F(Overlays, LetClicksThroughExceptTheRecenterButton)
{
    // Port 9 and no load() leave the model with a duration of 754 but no track.
    open(u"http://127.0.0.1:9"_s, PlayerTest::flightNamed(u"f1"_s, 754));
    QWidget host;
    host.resize(640, 360);
    auto* readouts = new VideoReadouts(&host, *model, *units);
    auto* hud = new MapHUD(&host, *model, *units);
    host.show();
    EXPECT_FALSE(readouts->statsRow()->isVisible()); // no track: no stats
    EXPECT_TRUE(readouts->clockChip()->isVisible());
    EXPECT_EQ(readouts->clockText()->text(), u"0:00 / 12:34"_s);
    // The chip sits 12 px in from the right and the top; right() is inclusive, hence the −1.
    EXPECT_EQ(readouts->clockChip()->geometry().right(), 640 - 12 - 1);
    EXPECT_EQ(readouts->clockChip()->geometry().top(), 12);

    // childAt() yields nullptr where the overlay lets the click through. Only the recenter button
    // should be found under its own centre.
    for (QWidget* overlay : QList<QWidget*>{readouts->statsRow(), readouts->clockChip()} + hud->overlays()) {
        const QPoint inside = overlay->geometry().center();
        QWidget* hit = host.childAt(inside);
        if (overlay == hud->recenterButton())
            EXPECT_EQ(hit, overlay);
        else
            EXPECT_TRUE(hit == nullptr) << overlay->objectName().toStdString();
    }
    QSignalSpy recenter(hud, &MapHUD::recenterRequested);
    QTest::mouseClick(hud->recenterButton(), Qt::LeftButton);
    EXPECT_EQ(recenter.count(), 1);
    EXPECT_EQ(hud->recenterButton()->geometry().topRight(), QPoint(640 - 10 - 1, 10));

    // Switching units updates the HUD text without reopening; with no track the distance is 0.0
    // km.
    units->setMetric(true);
    EXPECT_EQ(hud->infoText()->text(), u"0.0 km · 12:34"_s);
}

// Empty names become Untitled, but whitespace-only and printf-like names are kept verbatim. The
// length clamps a reversed range to 0:00 while the range text shows it as given. 3725 s prints as
// 62:05, with minutes never rolled into hours.
TEST(ClipCard, Texts)
{
    EXPECT_EQ(ClipCard::nameText(QString()), u"Untitled"_s);
    EXPECT_EQ(ClipCard::nameText(u"  "_s), u"  "_s);
    EXPECT_EQ(ClipCard::nameText(u"%lld"_s), u"%lld"_s);
    EXPECT_EQ(ClipCard::rangeText(65, 92), u"1:05 → 1:32"_s);
    EXPECT_EQ(ClipCard::lengthText(65, 92), u"0:27"_s);
    EXPECT_EQ(ClipCard::lengthText(92, 65), u"0:00"_s);
    EXPECT_EQ(ClipCard::rangeText(92, 65), u"1:32 → 1:05"_s);
    EXPECT_EQ(ClipCard::lengthText(0, 3725), u"62:05"_s);

    // A screen reader hears the card by its name, then what its badges and range show.
    const ClipCard own({1, u"Lake"_s, 65, 92, false}, QUrl(), nullptr);
    const ClipCard suggested({2, QString(), 65, 92, true}, QUrl(), nullptr);
    EXPECT_EQ(own.accessibleDescription(), u"1:05 → 1:32, 0:27"_s);
    EXPECT_EQ(suggested.accessibleDescription(), u"Suggested, 1:05 → 1:32, 0:27"_s);
}

// A filled chip has a shadow and no border, an outlined one no shadow, and a muted one the theme's
// hairline border. A chip is at least 84 px wide even when empty and grows for longer texts.
TEST(MarkControls, ColoursAndSizes)
{
    const Theme& t = Theme::dark();
    const auto filled = TimerChip::colours(TimerStyle::filled, t);
    EXPECT_EQ(filled.border.alpha(), 0);
    EXPECT_GT(filled.shadow.alpha(), 0);
    EXPECT_EQ(TimerChip::colours(TimerStyle::outlined, t).shadow.alpha(), 0);
    EXPECT_EQ(TimerChip::colours(TimerStyle::muted, t).border, t.hairline);

    TimerChip empty({}, {}, TimerStyle::muted);
    EXPECT_GE(empty.chipRect().width(), 84);
    TimerChip wide(u"CAPTION"_s, u"123:45.6 long"_s, TimerStyle::muted);
    EXPECT_GT(wide.sizeHint().width(), empty.sizeHint().width());

    MarkButton out(u"Out"_s, u"arrow.up.to.line"_s, true, false);
    MarkButton longer(u"Out of range"_s, u"arrow.up.to.line"_s, false, true);
    // Mark buttons are 56 px tall and widen with their title. With its last flag false this button
    // emits no click.
    EXPECT_EQ(out.sizeHint().height(), 56);
    EXPECT_GT(longer.sizeHint().width(), out.sizeHint().width());
    QSignalSpy clicked(&out, &QAbstractButton::clicked);
    out.resize(out.sizeHint());
    QTest::mouseClick(&out, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
}

// The marks row as the pilot sees it while marking: In can be pressed at once, Out only once there is an in mark; a
// set mark fills its button with the accent; a button that cannot be pressed draws its label faint.
TEST(MarkControls, TheButtonsShowWhatCanBePressedAndWhatIsSet)
{
    // fill is sampled 8 px in from the left at mid-height, inside the button's background. inked
    // counts only pixels that exactly match a colour, so antialiased edges are ignored and a
    // threshold of 20 stands for a drawn label.
    struct Look {
        QColor fill;
        int inked = 0; // pixels in the label's colour: its symbol and title
    };
    const auto look = [](MarkButton* button, const QColor& ink) {
        const QImage shot = button->grab().toImage();
        Look seen{shot.pixelColor(8, shot.height() / 2)};
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                seen.inked += shot.pixelColor(x, y) == ink;
        return seen;
    };
    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        MarksRow row;
        ThemedRoot::apply(&row, *theme);
        // The row lays out and paints for grab() without a visible window.
        row.setAttribute(Qt::WA_DontShowOnScreen);
        row.show();
        MarkButton* in = row.inButton();
        MarkButton* out = row.outButton();
        QSignalSpy outClicked(&row, &MarksRow::markOutClicked);

        // No marks: In plain and ready, Out faint and deaf.
        row.set(std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(look(in, theme->surface2).fill, theme->surface2);
        EXPECT_GT(look(in, theme->text).inked, 20);
        EXPECT_FALSE(out->isEnabled());
        EXPECT_GT(look(out, theme->faint).inked, 20);
        EXPECT_EQ(look(out, theme->text).inked, 0);
        QTest::mouseClick(out, Qt::LeftButton);
        EXPECT_EQ(outClicked.count(), 0);
        // With no in mark the chip shows a placeholder instead of a time.
        EXPECT_EQ(row.chips()->in()->value(), u"– : –"_s);

        // An in mark: In filled, Out ready.
        row.set(12.5, std::nullopt, 0);
        EXPECT_EQ(look(in, theme->accent).fill, theme->accent);
        EXPECT_GT(look(in, theme->onAccent).inked, 20);
        EXPECT_EQ(look(in, theme->text).inked, 0);
        EXPECT_TRUE(out->isEnabled());
        EXPECT_GT(look(out, theme->text).inked, 20);
        EXPECT_EQ(row.chips()->in()->value(), u"0:12.5"_s);
        QTest::mouseClick(out, Qt::LeftButton);
        EXPECT_EQ(outClicked.count(), 1);

        // Both marks: both filled.
        row.set(12.5, 20, 7.5);
        EXPECT_EQ(look(out, theme->accent).fill, theme->accent);
        EXPECT_GT(look(out, theme->onAccent).inked, 20);
        EXPECT_EQ(row.chips()->out()->value(), u"0:20.0"_s);
    }
}

// setCounts(4, 3) gives a suggested count of 3, which adds a badge and widens the pill.
TEST(NavHeader, PillAndTheaterButton)
{
    ClipCountPill pill(0, 0);
    EXPECT_EQ(pill.countText(), u"Clips · 0"_s);
    EXPECT_EQ(pill.suggestedText(), QString());
    const int plainWidth = pill.sizeHint().width();
    pill.setCounts(4, 3);
    EXPECT_EQ(pill.suggestedText(), u"3"_s);
    EXPECT_GT(pill.sizeHint().width(), plainWidth);

    // The header keeps the pill 16 px from the right edge. The theater button stays hidden until
    // setTheaterShown(true), and processEvents() lets the layout place it left of the pill.
    NavHeader header(u"Lake run"_s, u"DJI"_s, 2, 0, false);
    header.resize(800, 64);
    header.show();
    EXPECT_FALSE(header.theaterButton()->isVisible());
    EXPECT_EQ(header.pill()->geometry().right(), 800 - 16 - 1);
    QSignalSpy back(&header, &NavHeader::backClicked);
    QTest::mouseClick(header.backButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
    header.setTheaterShown(true);
    QApplication::processEvents();
    EXPECT_TRUE(header.theaterButton()->isVisible());
    EXPECT_LT(header.theaterButton()->geometry().right(), header.pill()->geometry().left());
    EXPECT_EQ(header.theaterButton()->accessibleName(), u"3D flight theater"_s);
}

// The confirmer is replaced so no dialog opens. Each request records its title and confirmation,
// and keeps the answer callback so a test can confirm or cancel later.
class Strip : public ::testing::Test {
protected:
    ClipStrip strip{nullptr};
    QList<std::pair<QString, ClipStrip::Confirmation>> asked;
    std::function<void(bool)> answer;

    void SetUp() override
    {
        // Only the latest answer callback is kept; each test answers before asking again.
        strip.setConfirmer([this](QWidget*, const ClipStrip::Confirmation& c, std::function<void(bool)> a) {
            asked.append({c.title, c});
            answer = std::move(a);
        });
    }
};

// menuFor() hands over a new menu, which the test owns through unique_ptr.
TEST_F(Strip, MenusByClipKindAndStories)
{
    const Clip mine = clip(u"a"_s, 10, 20, u"Lake"_s);
    const Clip suggested = clip(u"b"_s, 30, 40, u""_s, true);
    EXPECT_EQ(texts(*std::unique_ptr<QMenu>(strip.menuFor(suggested))),
              (QStringList{u"Play clip"_s, u"Keep — make it your clip"_s, u"—"_s, u"Toss suggestion"_s}));

    std::unique_ptr<QMenu> lonely(strip.menuFor(mine));
    // Without stories an own clip shows an inert "No stories yet" entry that emits nothing and
    // asks nothing.
    EXPECT_EQ(texts(*lonely), (QStringList{u"Play clip"_s, u"No stories yet"_s, u"—"_s, u"Delete clip"_s}));
    QSignalSpy selected(&strip, &ClipStrip::selected);
    QSignalSpy added(&strip, &ClipStrip::addToReelRequested);
    lonely->actions()[1]->trigger(); // does nothing
    EXPECT_EQ(selected.count() + added.count(), 0);
    EXPECT_TRUE(asked.isEmpty());

    // The value carries clips, the summary text, the thumbnail URL, the stories and an int. Story
    // titles like "%1 cut" must show literally.
    strip.setValue({{mine}, u"1 clip"_s, {}, {story(u"s1"_s, u"Summer"_s), story(u"s2"_s, u"%1 cut"_s)}, 0});
    std::unique_ptr<QMenu> menu(strip.menuFor(mine));
    EXPECT_EQ(texts(*menu), (QStringList{u"Play clip"_s, u"Add to story"_s, u"—"_s, u"Delete clip"_s}));
    QMenu* stories = menu->actions()[1]->menu();
    ASSERT_NE(stories, nullptr);
    EXPECT_EQ(texts(*stories), (QStringList{u"Summer"_s, u"%1 cut"_s}));
    // Choosing the second story emits the clip together with that story's summary.
    stories->actions()[1]->trigger();
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0][0].value<Clip>(), mine);
    EXPECT_EQ(added[0][1].value<ProjectSummary>().id, u"s2"_s);
    menu->actions()[0]->trigger();
    EXPECT_EQ(selected.count(), 1);
}

// Labels appear in curly quotes. An own clip without a label gets the plain message, while a
// suggestion without one is called Untitled.
TEST_F(Strip, ConfirmationTexts)
{
    struct Case {
        ClipStrip::Confirmation got;
        QString title, message, button;
    };
    const Case cases[] = {
        {ClipStrip::deleteConfirmation(clip(u"a"_s, 0, 1, u"Lake"_s)), u"Delete this clip?"_s,
         u"“Lake” · this can’t be undone."_s, u"Delete clip"_s},
        {ClipStrip::deleteConfirmation(clip(u"a"_s, 0, 1, u""_s)), u"Delete this clip?"_s, u"This can’t be undone."_s,
         u"Delete clip"_s},
        {ClipStrip::tossConfirmation(clip(u"b"_s, 0, 1, u""_s, true)), u"Toss this suggestion?"_s,
         u"“Untitled” won’t be suggested again."_s, u"Toss"_s},
        {ClipStrip::tossConfirmation(clip(u"b"_s, 0, 1, u"Orbit"_s, true)), u"Toss this suggestion?"_s,
         u"“Orbit” won’t be suggested again."_s, u"Toss"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.title, c.title);
        EXPECT_EQ(c.got.message, c.message);
        EXPECT_EQ(c.got.destructiveButton, c.button);
    }
}

// The last menu action is Delete for own clips and Toss for suggestions. The pending clip is held
// while the answer is awaited and cleared on either answer. The confirmed signal fires only on
// true.
TEST_F(Strip, DialogsCallTheirHandlerOnlyWhenConfirmed)
{
    const Clip first = clip(u"a"_s, 10, 20, u"Lake"_s);
    const Clip second = clip(u"c"_s, 50, 60, u"Ridge"_s);
    const Clip suggested = clip(u"b"_s, 30, 40, u""_s, true);
    QSignalSpy deleted(&strip, &ClipStrip::deleteConfirmed);
    QSignalSpy tossed(&strip, &ClipStrip::tossConfirmed);

    std::unique_ptr<QMenu>(strip.menuFor(first))->actions().last()->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(strip.pendingDelete(), first);
    answer(false); // cancelled or dismissed
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_FALSE(strip.pendingDelete());

    std::unique_ptr<QMenu>(strip.menuFor(second))->actions().last()->trigger();
    EXPECT_EQ(asked.last().second.message, u"“Ridge” · this can’t be undone."_s);
    answer(true);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted[0][0].value<Clip>(), second);
    EXPECT_FALSE(strip.pendingDelete());

    std::unique_ptr<QMenu>(strip.menuFor(suggested))->actions().last()->trigger();
    EXPECT_EQ(strip.pendingToss(), suggested);
    answer(true);
    ASSERT_EQ(tossed.count(), 1);
    EXPECT_EQ(tossed[0][0].value<Clip>(), suggested);
    EXPECT_FALSE(strip.pendingToss());
}

// Cards are made only for clips, not for the New clip tile. Their index counts from 1, so the
// second card has index 2.
TEST_F(Strip, RebuildsOnlyWhenItsValueChanges)
{
    EXPECT_TRUE(strip.cards().isEmpty()); // the row holds only the "New clip" tile
    ClipStrip::Value value{{clip(u"a"_s, 10, 20, u"Lake"_s), clip(u"b"_s, 30, 40, u""_s, true)},
                           u"2 clips"_s,
                           QUrl(u"http://127.0.0.1:9/flights/f/thumb.jpg"_s),
                           {},
                           1};
    strip.setValue(value);
    const int rebuilds = strip.rebuilds();
    ASSERT_EQ(strip.cards().size(), 2);
    EXPECT_EQ(strip.cards()[1]->content().index, 2);
    EXPECT_TRUE(strip.cards()[1]->content().suggested);
    EXPECT_EQ(strip.cards()[1]->text(), u"Untitled"_s);
    QPointer<ClipCard> kept = strip.cards()[0];
    // An equal value must keep the same card widgets; QPointer would read null if the card had
    // been deleted.
    strip.setValue(value);
    EXPECT_EQ(strip.rebuilds(), rebuilds);
    EXPECT_EQ(strip.cards()[0], kept.data());
    // Changing only a label is enough to rebuild.
    value.clips[0].label = u"Lake 2"_s;
    strip.setValue(value);
    EXPECT_EQ(strip.rebuilds(), rebuilds + 1);
    EXPECT_EQ(strip.cards()[0]->text(), u"Lake 2"_s);

    QSignalSpy selected(&strip, &ClipStrip::selected);
    strip.resize(700, 220);
    strip.show();
    QTest::mouseClick(strip.cards()[0], Qt::LeftButton, {}, QPoint(40, 110));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].value<Clip>().id, u"a"_s);
}

// Eight clips overflow 600 px, so the row scrolls. The bar must show without shrinking the
// viewport below a card's height.
TEST_F(Strip, AnOrdinaryWheelScrollsTheRowSideways)
{
    ClipStrip::Value value;
    for (int i = 0; i < 8; ++i)
        value.clips << clip(QString::number(i), 10.0 * i, 10.0 * i + 5, u"Clip %1"_s.arg(i));
    strip.setValue(value);
    strip.resize(600, 260);
    strip.show();
    QApplication::processEvents();
    auto* row = strip.findChild<QScrollArea*>(u"clipRow"_s);
    QScrollBar* bar = row->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(bar->isVisible()) << "the overflow shows";
    EXPECT_GE(row->viewport()->height(), strip.cards().first()->height()) << "the bar takes no room from the cards";

    const auto turn = [&](QPoint angle) {
        QWheelEvent wheel(QPointF(50, 50), row->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(row->viewport(), &wheel);
    };
    // A wheel turned towards the user (−120) scrolls right, +120 scrolls back to 0. A horizontal
    // −120 goes as far as one vertical notch.
    turn(QPoint(0, -120)); // towards the pilot: on along the row
    const int once = bar->value();
    EXPECT_GT(once, 0);
    turn(QPoint(0, 120));
    EXPECT_EQ(bar->value(), 0);
    turn(QPoint(-120, 0)); // a horizontal wheel keeps its own direction
    EXPECT_EQ(bar->value(), once);
}

// A panel standing in for the video, with the read-out chips as the video shows them.
QWidget* readoutsSample(bool metric)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(8);
    stats->addWidget(new GlassChip(new HUDStat(u"312"_s, metric ? u"m"_s : u"ft"_s)));
    stats->addWidget(new GlassChip(new HUDStat(u"24"_s, metric ? u"km/h"_s : u"mph"_s)));
    stats->addWidget(new GlassChip(new ChipText(u"1:15 / 12:34"_s, Font::mono(14, QFont::DemiBold))));
    stats->addWidget(new GlassChip(new ChipText(u"1.6 mi · 12:34"_s, Font::mono(11, QFont::Medium))));
    stats->addWidget(new GlassChip(new ChipText(u"47.3769°N 8.5417°E"_s, Font::mono(11, QFont::Medium))));
    stats->addStretch();
    column->addLayout(stats);
    auto* marks = new QHBoxLayout;
    marks->setSpacing(10);
    marks->addWidget(new MarkButton(u"In"_s, u"arrow.down.to.line"_s, true, true));
    marks->addWidget(new MarkButton(u"Out"_s, u"arrow.up.to.line"_s, false, true));
    marks->addWidget(new MarkButton(u"Out"_s, u"arrow.up.to.line"_s, false, false));
    marks->addStretch();
    marks->addWidget(new TimerChip(u"IN"_s, u"1:23.5"_s, TimerStyle::outlined));
    marks->addWidget(new TimerChip(u"CLIP"_s, u"0:00.0"_s, TimerStyle::filled));
    marks->addWidget(new TimerChip(u"OUT"_s, u"– : –"_s, TimerStyle::muted));
    column->addLayout(marks);
    auto* header =
        new NavHeader(u"Ridge line over the lake at dusk"_s, u"May 1, 2024 at 10:20 AM · Mini 4 Pro"_s, 4, 3, true);
    column->addWidget(header);
    column->addWidget(new NavHeader(u"Lake"_s, u"Unknown date"_s, 0, 0, false));
    auto* badges = new QHBoxLayout;
    badges->addWidget(new SuggestedBadge);
    badges->addStretch();
    column->addLayout(badges);
    column->addStretch();
    return page;
}

// Each of `parts` shows whole on `page`, at least as wide as it asks to be, and none covers another.
void expectLaidOut(QWidget& page, const QList<QWidget*>& parts)
{
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QWidget* part = parts[i];
        SCOPED_TRACE(std::string(part->metaObject()->className()) + " " + std::to_string(i));
        EXPECT_TRUE(TestSupport::shownWhole(page, part));
        EXPECT_GE(part->width(), part->sizeHint().width());
        const QRect at(part->mapTo(&page, QPoint()), part->size());
        for (qsizetype j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(at.intersects(QRect(parts[j]->mapTo(&page, QPoint()), parts[j]->size())))
                << "covers " << parts[j]->metaObject()->className() << " " << j;
    }
}

// Each screenshot call takes a name, a size, a builder called per theme and a checker. The checker
// runs on the built widget and its grabbed image for each theme.
TEST(PlayerPartsScreenshots, ChipsHeaderMarksAndStrip)
{
    TestSupport::saveScreenshots(
        u"player"_s, u"chips-header-marks"_s, QSize(900, 420), [](const Theme&) { return readoutsSample(false); },
        [](QWidget& page, const Theme& theme, const QImage& shot) {
            SCOPED_TRACE(theme.isDark ? "dark" : "light");
            // A pixel near the bottom-left corner shows the page background came from the theme.
            EXPECT_EQ(shot.pixelColor(2, shot.height() - 2), theme.screenBg);
            EXPECT_EQ(TestSupport::cutTexts(page), QStringList());
            QList<QWidget*> parts;
            for (QWidget* chip : page.findChildren<GlassChip*>())
                parts << chip;
            for (QWidget* button : page.findChildren<MarkButton*>())
                parts << button;
            for (QWidget* chip : page.findChildren<TimerChip*>())
                parts << chip;
            for (QWidget* header : page.findChildren<NavHeader*>())
                parts << header;
            parts << page.findChild<SuggestedBadge*>();
            ASSERT_EQ(parts.size(), 5 + 3 + 3 + 2 + 1);
            expectLaidOut(page, parts);
            // The first mark button is the In button built with its flags true, and it must draw
            // the accent fill 8 px in at mid-height.
            const MarkButton* in = page.findChildren<MarkButton*>().first();
            EXPECT_EQ(shot.pixelColor(in->mapTo(&page, QPoint(8, in->height() / 2))), theme.accent);
        });
    // The third clip has a long name and a range past an hour, the widest card texts the strip has
    // to fit.
    TestSupport::saveScreenshots(
        u"player"_s, u"clip-strip"_s, QSize(900, 230),
        [](const Theme&) {
            auto* strip = new ClipStrip(nullptr);
            strip->setValue({{clip(u"a"_s, 65, 92, u"Lake pass"_s), clip(u"b"_s, 140, 152, u""_s, true),
                              clip(u"c"_s, 300, 3725, u"A very long name that does not fit on one line"_s)},
                             u"2 clips · 0:54"_s,
                             QUrl(),
                             {},
                             1});
            return strip;
        },
        [](ClipStrip& strip, const Theme& theme, const QImage& shot) {
            SCOPED_TRACE(theme.isDark ? "dark" : "light");
            EXPECT_EQ(TestSupport::cutTexts(strip), QStringList());
            ASSERT_EQ(strip.cards().size(), 3);
            QList<QWidget*> cards;
            for (ClipCard* card : strip.cards())
                cards << card;
            expectLaidOut(strip, cards);
            // The cards sit on the strip's own card, in the theme's surface.
            const QRect last(strip.cards().last()->mapTo(&strip, QPoint()), strip.cards().last()->size());
            // A point near the strip's right edge, on the last card's centre line, shows the
            // strip's own surface colour.
            EXPECT_EQ(shot.pixelColor(strip.width() - 40, last.center().y()), theme.surface);
        });
}

} // namespace
