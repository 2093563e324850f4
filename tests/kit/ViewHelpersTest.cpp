/*
 * Tests for small view helpers: a toolbar that dismisses a sheet, the painting of cards with
 * rounded corners, a hairline and a light-theme shadow, the placement of card widgets and the
 * separate shadow widget that tracks each one, an accessible plan badge, and loading, failed and
 * empty status pages. Pictures are painted into images or grabbed from windows over pure green, so
 * any pixel that is not green was painted by the helper. Themes are set through ThemedRoot::apply,
 * and several tests apply a second theme to check that colours and shadows follow the change
 * rather than being fixed when a widget is made.
 */
#include "RunTask.h"
#include "WholeTexts.h"
#include "kit/CardSurface.h"
#include "kit/ProBadge.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/StatusPage.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"
#include "kit/WidgetShadow.h"

#include <QAccessible>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(SheetDismissToolbar, DoneAndEscapeDismissTheSheet)
{
    // Each dismissal path gets a fresh dialog, so one pass's accepted result cannot carry over
    // into the other's.
    for (bool useEscape : {false, true}) {
        SCOPED_TRACE(useEscape ? "Escape" : "Done");
        QDialog sheet;
        auto* field = new QLineEdit;
        SheetDismissToolbar* bar = SheetDismissToolbar::install(&sheet, field);
        sheet.show();
        // Waiting for activation keeps the simulated key or click from arriving before the sheet
        // can take input.
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        EXPECT_EQ(bar->doneButton()->text(), u"Done");
        EXPECT_GT(bar->y(), field->y()); // the bar sits below the content
        if (useEscape)
            QTest::keyClick(field, Qt::Key_Escape);
        else
            QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
        // A plain QDialog rejects on Escape, so expecting Accepted for both paths means the
        // toolbar's own handling decides the result.
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    }
}

// The image is 120 by 80 logical points, or 240 by 160 device pixels at a ratio of 2. The card
// takes the rectangle (10,10)–(110,70), and the red fill, when asked for, covers exactly that
// rectangle, edges and corners included.
QImage paintCard(const Theme& theme, std::optional<qreal> radius, bool redContent, qreal dpr = 1)
{
    QImage image(QSize(120, 80) * dpr, QImage::Format_ARGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(0x00, 0xFF, 0x00)); // a backdrop no token uses
    QPainter p(&image);
    CardSurface::paint(p, QRectF(10, 10, 100, 60), theme, radius, [&](QPainter& painter) {
        if (redContent)
            painter.fillRect(QRectF(10, 10, 100, 60), Qt::red);
    });
    return image;
}

TEST(CardSurface, CornersFollowTheRadiusAndTheBorderLiesOverTheContent)
{
    const Theme& dark = Theme::dark();
    const QColor backdrop(0x00, 0xFF, 0x00);
    // The theme's rCard rounds the corner; a custom rCard or radius 0 changes it.
    EXPECT_EQ(paintCard(dark, std::nullopt, false).pixelColor(11, 11), backdrop);
    Theme square = dark;
    square.rCard = 0;
    // With no rounding, the corner pixel (10,10) falls on the hairline itself.
    EXPECT_EQ(paintCard(square, std::nullopt, false).pixelColor(10, 10), dark.hairline);
    EXPECT_EQ(paintCard(dark, 0.0, false).pixelColor(10, 10), dark.hairline);
    EXPECT_EQ(paintCard(dark, 0.0, false).pixelColor(60, 40), dark.surface);

    // Content that reaches the edges is cut by the corners, and the hairline is drawn over it.
    const QImage filled = paintCard(dark, 16.0, true);
    // The red content reaches this pixel, so the backdrop here proves that the corner clips the
    // content.
    EXPECT_EQ(filled.pixelColor(11, 11), backdrop);
    EXPECT_EQ(filled.pixelColor(60, 40), QColor(Qt::red));
    // (60,10) lies on the top edge, so the hairline must cover the red beneath it.
    EXPECT_EQ(filled.pixelColor(60, 10), dark.hairline);
}

TEST(CardSurface, LightCardsCastTheirShadowBelow)
{
    const Theme& light = Theme::light();
    const QMarginsF margins = CardSurface::shadowMargins(light);
    EXPECT_GT(margins.bottom(), margins.top());
    // The dark theme casts no shadow at all, so its margins are empty.
    EXPECT_EQ(CardSurface::shadowMargins(Theme::dark()), QMarginsF());
    for (int dpr : {1, 2}) {
        SCOPED_TRACE(dpr);
        const QImage image = paintCard(light, std::nullopt, false, dpr);
        // pixelColor takes device pixels, hence the scaling. Row 72 is two points below the card's
        // bottom edge at 70, and row 8 is two points above its top at 10.
        const QColor below = image.pixelColor(60 * dpr, 72 * dpr);
        const QColor above = image.pixelColor(60 * dpr, 8 * dpr);
        EXPECT_NE(below, QColor(0x00, 0xFF, 0x00)); // shadow shows under the card
        // On pure green, a darker shadow shows as a lower green channel.
        EXPECT_LT(below.green(), above.green());    // and is stronger below than above
        EXPECT_EQ(image.pixelColor(60 * dpr, 40 * dpr), light.surface);
        // (0,0) is ten points from the card, beyond the shadow's margins.
        EXPECT_EQ(image.pixelColor(0, 0), QColor(0x00, 0xFF, 0x00)); // nothing beyond the shadow's reach
    }
}

// A window in a backdrop colour no token uses, for looking at what cards paint.
void paintBackdrop(QWidget& window, const QColor& backdrop)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, backdrop);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
}

// Null whenever the card currently casts no shadow.
QWidget* shadowOf(const CardFrame* card)
{
    return card->shadow()->surface();
}

// Cards sit exactly where their layout puts them, in both themes: the light theme's shadow falls outside the
// card, around it, and takes no room.
TEST(CardFrame, TheCardIsItsLayoutRectAndTheShadowFallsOutsideIt)
{
    const QColor backdrop(0x00, 0xFF, 0x00);
    for (const Theme& theme : {Theme::light(), Theme::dark()}) {
        SCOPED_TRACE(theme.isDark ? "dark" : "light");
        QWidget window;
        ThemedRoot::apply(&window, theme);
        paintBackdrop(window, backdrop);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        // One card gets its parent from the layout and the other is made with the window as its
        // parent; both must end up placed and shadowed alike.
        CardFrame* cards[] = {new CardFrame, new CardFrame(&window)}; // added to the layout, or made inside
        for (CardFrame* card : cards) {
            card->setFixedHeight(60);
            column->addWidget(card);
        }
        column->addStretch(1);
        window.resize(240, 220);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // Width 240 less 16 on each side gives 208. The second card starts at 16 + 60 + 12 (the
        // spacing) = 88.
        EXPECT_EQ(cards[0]->geometry(), QRect(16, 16, 208, 60));
        EXPECT_EQ(cards[1]->geometry(), QRect(16, 88, 208, 60));
        const QImage image = window.grab().toImage();
        // Inside the hairline, the fill starts one point in from the layout's rectangle.
        EXPECT_EQ(image.pixelColor(16 + 30, 88 + 1), theme.surface);
        EXPECT_EQ(image.pixelColor(16 + 1, 88 + 30), theme.surface);
        EXPECT_EQ(image.pixelColor(16 + 206, 88 + 30), theme.surface);
        EXPECT_EQ(image.pixelColor(16 + 30, 88 + 58), theme.surface);
        EXPECT_EQ(image.pixelColor(2, 2), backdrop);
        const QColor below = image.pixelColor(120, 88 + 60 + 1), above = image.pixelColor(120, 88 - 2);
        const QColor left = image.pixelColor(16 - 2, 88 + 30);
        // In the dark theme no shadow widget exists and the backdrop right next to the card is
        // untouched. The light-only checks are skipped.
        if (theme.isDark) {
            for (const CardFrame* card : cards)
                EXPECT_EQ(shadowOf(card), nullptr);
            EXPECT_EQ(below, backdrop);
            EXPECT_EQ(left, backdrop);
            continue;
        }
        for (const CardFrame* card : cards) {
            const QWidget* shadow = shadowOf(card);
            ASSERT_NE(shadow, nullptr);
            EXPECT_TRUE(shadow->isVisible());
            // The shadow widget is the card's rectangle grown by the theme's shadow margins.
            EXPECT_EQ(shadow->geometry(), card->geometry().marginsAdded(CardSurface::shadowMargins(theme).toMargins()));
            // Qt paints siblings in the order of their children list, so being directly before the
            // card puts the shadow just under it.
            EXPECT_EQ(window.children().indexOf(shadow), window.children().indexOf(card) - 1)
                << "directly under its card";
        }
        EXPECT_LT(below.green(), backdrop.green()) << "the shadow shows under the card";
        EXPECT_LT(left.green(), backdrop.green()) << "and beside it";
        EXPECT_LT(below.green(), above.green()) << "stronger below than above";
    }
}

// The shadow follows its card: through containers that hold it edge to edge, hidden and shown, raised, moved
// to another parent, made a window of its own, in the dark theme, and deleted.
TEST(CardFrame, TheShadowFollowsTheCard)
{
    QWidget window;
    ThemedRoot::apply(&window, Theme::light());
    auto* page = new QVBoxLayout(&window);
    page->setContentsMargins(16, 16, 16, 16);
    auto* section = new QWidget;
    auto* edgeToEdge = new QVBoxLayout(section);
    edgeToEdge->setContentsMargins(0, 0, 0, 0);
    auto* card = new CardFrame;
    card->setFixedHeight(50);
    edgeToEdge->addWidget(card);
    page->addWidget(section);
    page->addStretch(1);
    window.resize(200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QMargins reach = CardSurface::shadowMargins(Theme::light()).toMargins();

    QPointer<QWidget> shadow = shadowOf(card);
    ASSERT_NE(shadow, nullptr);
    // The section holds the card with no margin, so a shadow inside the section would be clipped
    // at the card's edges.
    EXPECT_EQ(shadow->parentWidget(), &window) << "cast past the section, which would cut it off";
    // 200 less two margins of 16 gives the card's width of 168.
    EXPECT_EQ(shadow->geometry(), QRect(16, 16, 168, 50).marginsAdded(reach));
    EXPECT_TRUE(shadow->isVisible());

    // The shadow hides with its card and with any ancestor of the card.
    card->hide();
    EXPECT_FALSE(shadow->isVisible());
    card->show();
    section->hide();
    EXPECT_FALSE(shadow->isVisible());
    section->show();
    EXPECT_TRUE(shadow->isVisible());

    auto* later = new QWidget(&window);
    later->setGeometry(0, 0, 30, 30);
    later->show();
    // Raising the section must take the shadow along, keeping it directly below the section even
    // after a widget added later.
    section->raise();
    EXPECT_EQ(window.children().indexOf(shadow), window.children().indexOf(section) - 1);

    QWidget other(&window);
    other.setGeometry(20, 120, 160, 70);
    other.show();
    // Reparenting keeps the same shadow widget but moves it to the new parent, in that parent's
    // coordinates.
    card->setParent(&other);
    card->setGeometry(10, 5, 100, 50);
    card->show();
    ASSERT_EQ(shadowOf(card), shadow.data());
    EXPECT_EQ(shadow->parentWidget(), &other);
    EXPECT_EQ(shadow->geometry(), QRect(10, 5, 100, 50).marginsAdded(reach));
    EXPECT_TRUE(shadow->isVisible());

    ThemedRoot::apply(&window, Theme::dark());
    // The QPointer goes null once the shadow widget is deleted.
    EXPECT_EQ(shadow, nullptr) << "no shadow in the dark theme";
    ThemedRoot::apply(&window, Theme::light());
    shadow = shadowOf(card);
    ASSERT_NE(shadow, nullptr);

    card->setParent(nullptr);
    EXPECT_EQ(shadow, nullptr) << "a card that is a window of its own casts none";
    card->setParent(&other);
    shadow = shadowOf(card);
    ASSERT_NE(shadow, nullptr);
    delete card;
    EXPECT_EQ(shadow, nullptr) << "the shadow goes with its card";
}

TEST(ProBadge, NamedForAssistiveTechnologyAndSizedByItsText)
{
    ProBadge badge;
    EXPECT_EQ(badge.accessibleName(), u"Pro plan");
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&badge);
    // The role is read through the accessibility interface, which is what a screen reader queries.
    EXPECT_EQ(read->role(), QAccessible::StaticText) << "a screen reader reads it as words, not as a filler";
    EXPECT_EQ(read->text(QAccessible::Name), u"Pro plan");
    // Wider than tall and at most 20 high: the size comes from the short text, not from a fixed
    // box.
    EXPECT_GT(badge.sizeHint().width(), badge.sizeHint().height());
    EXPECT_LE(badge.sizeHint().height(), 20);
}

TEST(StatusPage, MutedTextsFollowTheThemeAndRetryIsAnnounced)
{
    QWidget window;
    ThemedRoot::apply(&window, Theme::light());
    StatusPage* loading = StatusPage::loading(u"Loading…"_s, &window);
    // The optional last field of the description names the text label; the failed page without it
    // uses "errorText".
    StatusPage* failed = StatusPage::failed({u"Couldn’t load stories."_s, u"wifi.exclamationmark"_s, 14, 14}, &window);
    StatusPage* plain = StatusPage::failed({u"Couldn’t load this story."_s, {}, 14, 12, u"failedText"_s}, &window);
    // Reads the colour the theme sets on the label's palette.
    const auto ink = [](StatusPage* page) { return page->text()->palette().color(QPalette::WindowText); };

    EXPECT_EQ(loading->text()->objectName(), u"loadingText"_s);
    EXPECT_EQ(failed->text()->objectName(), u"errorText"_s);
    EXPECT_EQ(plain->findChild<QLabel*>(u"failedText"_s)->text(), u"Couldn’t load this story."_s);
    EXPECT_EQ(loading->retryButton(), nullptr);
    ASSERT_NE(failed->findChild<QLabel*>(u"errorIcon"_s), nullptr);
    EXPECT_FALSE(failed->findChild<QLabel*>(u"errorIcon"_s)->pixmap().isNull());
    EXPECT_EQ(plain->findChild<QLabel*>(u"errorIcon"_s), nullptr) << "no symbol asked, none shown";
    for (StatusPage* page : {loading, failed, plain})
        EXPECT_EQ(ink(page), Theme::light().muted);

    // Pages made under the light theme must take the dark theme's muted ink once it is applied.
    ThemedRoot::apply(&window, Theme::dark());
    for (StatusPage* page : {loading, failed, plain})
        EXPECT_EQ(ink(page), Theme::dark().muted);

    QSignalSpy retried(failed, &StatusPage::retried);
    // The retry button is looked up by its object name, "retry".
    QTest::mouseClick(failed->findChild<QPushButton*>(u"retry"_s), Qt::LeftButton);
    EXPECT_EQ(retried.size(), 1);
}

// The empty page at the smallest width its screens give it: every text whole, the symbol, the actions side by
// side under the text and working, and the colours of the theme, also after it changes.
TEST(StatusPage, TheEmptyPageShowsItsTextsWholeAndItsActions)
{
    QWidget window;
    ThemedRoot::apply(&window, Theme::light());
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    StatusPage::Empty texts;
    texts.icon = u"sdcard"_s;
    texts.iconSize = 44;
    texts.title = u"No flights queued"_s;
    texts.text = u"Insert a DJI SD card, drag videos here straight from the file manager, or add a folder of .LRF "
                 u"files (or .MP4+.SRT for LRF-less models like the Neo 2)."_s;
    texts.textName = u"emptyDescription"_s;
    // 440 equals the window's 520 less the 40-point side margins on each side, so the description
    // wraps at the page's inner width.
    texts.wrapWidth = 440;
    texts.margins = QMargins(40, 20, 40, 20);
    StatusPage* page = StatusPage::empty(texts, &window);
    QPushButton* files = page->addAction(u"Add Files…"_s, u"emptyAddFiles"_s);
    QPushButton* folder = page->addAction(u"Add Folder…"_s, u"emptyAddFolder"_s);
    column->addWidget(page);
    window.resize(520, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(page->objectName(), u"emptyState"_s);
    EXPECT_EQ(page->findChild<QLabel*>(u"emptyTitle"_s)->text(), texts.title);
    EXPECT_EQ(page->findChild<QLabel*>(u"emptyDescription"_s)->text(), texts.text);
    EXPECT_EQ(page->retryButton(), nullptr);
    const QLabel* icon = page->findChild<QLabel*>(u"emptyIcon"_s);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().deviceIndependentSize(), QSizeF(44, 44));
    // An empty list means that no label in the window shows a cut-off text.
    EXPECT_EQ(TestSupport::cutTexts(window), QStringList());
    const auto top = [&](const QWidget* w) { return w->mapTo(&window, QPoint(0, 0)).y(); };
    EXPECT_LT(top(icon), top(page->title()));
    EXPECT_LT(top(page->title()), top(page->text()));
    EXPECT_GT(top(files), top(page->text()) + page->text()->height());
    EXPECT_EQ(top(files), top(folder));
    EXPECT_LT(files->x(), folder->x());
    // The gap right of the second button equals the gap left of the first, within one pixel.
    EXPECT_NEAR(window.width() - (folder->x() + folder->width()), files->x(), 1) << "the actions are centred";

    QSignalSpy clicked(folder, &QPushButton::clicked);
    QTest::mouseClick(folder, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1);

    for (const Theme* theme : {&Theme::light(), &Theme::dark()}) {
        ThemedRoot::apply(&window, *theme);
        EXPECT_EQ(page->title()->palette().color(QPalette::WindowText), theme->text);
        EXPECT_EQ(page->text()->palette().color(QPalette::WindowText), theme->muted);
    }

    // Without a symbol, none is shown; a text of one line keeps its label to its own width.
    StatusPage::Empty bare;
    bare.title = u"No clips yet."_s;
    bare.text = u"Add some."_s;
    StatusPage* plain = StatusPage::empty(bare, &window);
    EXPECT_EQ(plain->findChild<QLabel*>(u"emptyIcon"_s), nullptr);
    // Without textName, the text label takes the name "emptyHint".
    EXPECT_EQ(plain->findChild<QLabel*>(u"emptyHint"_s)->text(), u"Add some."_s);
}

} // namespace
