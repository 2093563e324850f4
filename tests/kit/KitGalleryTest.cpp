/*
 * Builds three pages and hands each to TestSupport::saveScreenshots, which makes one per palette,
 * light then dark, and returns the saved image paths. The pages are a gallery of stock controls in
 * kit fonts, an IconSheet that paints every symbol Icons::names() lists, and a page of kit views:
 * painted cards, a CardFrame row, a ProBadge, a SheetDismissToolbar and a ToastView. Where a
 * checker is passed, it receives the page, its theme and the captured image. The checkers sample
 * pixels against theme tokens and ask TestSupport whether widgets show whole. IconSheet::cell is
 * used both to paint and to check, so each test looks in exactly the cells the sheet drew into.
 */
#include "Screenshots.h"
#include "WholeTexts.h"
#include "kit/CardSurface.h"
#include "kit/Font.h"
#include "kit/Icons.h"
#include "kit/ProBadge.h"
#include "kit/SheetDismissToolbar.h"
#include "kit/Theme.h"
#include "kit/ToastView.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The page fills its own background, so the last test can read the palette's screen colour at its
// corner pixel.
QWidget* makeGallery()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(u"Vistrane"_s);
    title->setFont(Font::title(18, Theme::of(page)));
    layout->addWidget(title);
    auto* mono = new QLabel(u"00:12.4 · 118 m · 14.2 m/s"_s);
    mono->setFont(Font::mono(13, QFont::DemiBold));
    layout->addWidget(mono);
    auto* field = new QLineEdit;
    field->setPlaceholderText(u"Name this clip"_s);
    layout->addWidget(field);
    layout->addWidget(new QCheckBox(u"Hide added"_s));
    layout->addWidget(new QPushButton(u"Start Upload"_s));
    layout->addStretch();
    return page;
}

// Every icon of the map with its symbol name, to look over the set in both palettes.
class IconSheet : public QWidget {
public:
    // Cells run six to a row, each 150 × 44, in index order. For example, i = 7 gives column 1 and
    // row 1, so QRect(150, 44, 150, 44). Six columns make the 900-point width of the icon sheet's
    // shot. Of its 620 points, 14 rows fit an icon box, so up to 84 icons fit.
    static QRect cell(int i)
    {
        const int columns = 6, cellW = 150, cellH = 44;
        return {(i % columns) * cellW, (i / columns) * cellH, cellW, cellH};
    }

protected:
    // The sheet is filled with screenBg, so any pixel in an icon box that differs from it counts
    // as ink in the IconSheet test. Even indices paint in the accent colour and odd ones in the
    // text colour, so both inks are looked over.
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.fillRect(rect(), theme.screenBg);
        p.setFont(Font::system(9));
        const QStringList names = Icons::names();
        for (int i = 0; i < names.size(); ++i) {
            const QRect cell = IconSheet::cell(i);
            // The icon box sits 8 in and 4 down in its cell and is 22 square. The IconSheet test
            // rebuilds this same rectangle, so a change here must be made there too.
            Icons::paint(p, QRectF(cell.left() + 8, cell.top() + 4, 22, 22), names[i],
                         i % 2 ? theme.text : theme.accent);
            p.setPen(theme.muted);
            // The label starts 28 below the cell top, below the icon box that ends at 26, so label
            // text never counts as icon ink.
            p.drawText(cell.adjusted(4, 28, -4, 0), Qt::AlignLeft | Qt::AlignTop, names[i]);
        }
    }
};

// Painted cards as a grid paints them: the theme's radius, a thumbnail that fills a 16-point card, a 12-point tile.
class PaintedCards : public QWidget {
public:
    // The cards reach down to 132 (12 + 120), so 150 keeps them whole in the layout.
    PaintedCards() { setMinimumHeight(150); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(Font::system(12, QFont::DemiBold));
        // The callbacks draw in the widget's own coordinates, not relative to the card. For
        // example, the text at 28, 28 lands 16 inside the card at 12, 12.
        CardSurface::paint(p, QRectF(12, 12, 180, 120), theme, std::nullopt, [&](QPainter& painter) {
            painter.setPen(theme.text);
            painter.drawText(QRectF(28, 28, 150, 20), u"rCard"_s);
        });
        CardSurface::paint(p, QRectF(212, 12, 180, 120), theme, 16.0, [&](QPainter& painter) {
            // The gradient runs from the card's top-left corner (212, 12) to its bottom-right
            // corner (392, 132) and fills its top 90 points.
            QLinearGradient sky(212, 12, 392, 132);
            sky.setColorAt(0, QColor(0x7FB2F0));
            sky.setColorAt(1, QColor(0x2F4F7F));
            painter.fillRect(QRectF(212, 12, 180, 90), sky);
            painter.setPen(theme.muted);
            painter.drawText(QRectF(224, 106, 168, 20), u"Thumbnail to the edge"_s);
        });
        CardSurface::paint(p, QRectF(412, 12, 100, 120), theme, 12.0, [&](QPainter& painter) {
            // The 40-point icon is centred in the 100 × 120 tile: 412 + 30 = 442 across and 12 +
            // 40 = 52 down.
            Icons::paint(painter, QRectF(442, 52, 40, 40), u"film"_s, theme.accent);
        });
    }
};

// The column's top margin of 48 and the body's side margin of 16 leave bare page background at x =
// 2, which the checker samples as screenBg. The toolbar is added after the body, which has stretch
// 1, so it sits at the bottom edge. The toast is a child of the page outside any layout, so it
// floats over the rest.
QWidget* makeKitGallery(const Theme& theme)
{
    auto* page = new QWidget;
    Theme::set(page, theme); // before the icons below take their colour from it
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 48, 0, 0);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 16);
    body->addWidget(new PaintedCards);

    auto* card = new CardFrame;
    auto* cardRow = new QHBoxLayout(card);
    auto* name = new QLabel(u"Pilot Account"_s);
    name->setFont(Font::title(16, theme));
    // The 14-point side margin keeps the name off the pixel 8 in from the card's left edge, which
    // the checker reads as the card's surface colour.
    cardRow->setContentsMargins(14, 12, 14, 12);
    cardRow->addWidget(name);
    cardRow->addWidget(new ProBadge);
    cardRow->addStretch();
    for (const QString& symbol : {u"play.fill"_s, u"scissors"_s, u"square.and.arrow.up"_s, u"trash"_s}) {
        auto* button = new QToolButton;
        button->setIcon(Icons::icon(symbol, theme.text));
        button->setIconSize(QSize(18, 18));
        button->setAutoRaise(true);
        cardRow->addWidget(button);
    }
    body->addWidget(card);
    body->addStretch();
    column->addLayout(body, 1);
    // The dismiss action does nothing, since nothing here needs closing.
    column->addWidget(new SheetDismissToolbar([] {}));

    auto* toast = new ToastView(page);
    toast->setMessage(u"Added to story"_s);
    return page;
}

TEST(KitGallery, CardsToastBadgeAndSheetBar)
{
    TestSupport::saveScreenshots(
        u"kit"_s, u"kit-views"_s, QSize(560, 420), [](const Theme& theme) { return makeKitGallery(theme); },
        [](QWidget& page, const Theme& theme, const QImage& shot) {
            SCOPED_TRACE(theme.isDark ? "dark" : "light");
            // The result is compared with an empty list, so a failure prints every text that was
            // reported.
            EXPECT_EQ(TestSupport::cutTexts(page), QStringList());
            EXPECT_EQ(shot.pixelColor(2, 60), theme.screenBg);
            // The toast floats on top, centred, an accent capsule; the card and the sheet bar in their surfaces.
            auto* toast = page.findChild<ToastView*>();
            ASSERT_TRUE(TestSupport::shownWhole(page, toast));
            EXPECT_EQ(toast->message(), u"Added to story"_s);
            EXPECT_NEAR(toast->geometry().center().x(), page.width() / 2, 1);
            // The pixel 6 in from the toast's left edge, at its vertical middle, lies in the
            // capsule's fill and not in its text.
            EXPECT_EQ(shot.pixelColor(toast->geometry().left() + 6, toast->geometry().center().y()), theme.accent);
            auto* card = page.findChild<CardFrame*>();
            ASSERT_TRUE(TestSupport::shownWhole(page, card));
            EXPECT_EQ(shot.pixelColor(card->geometry().left() + 8, card->geometry().center().y()), theme.surface);
            auto* bar = page.findChild<SheetDismissToolbar*>();
            ASSERT_TRUE(TestSupport::shownWhole(page, bar));
            // The bottom-left pixel of the shot falls on the toolbar, which the layout pins to the
            // page's bottom edge.
            EXPECT_EQ(shot.pixelColor(2, shot.height() - 2), theme.surface2);
            EXPECT_TRUE(TestSupport::shownWhole(page, page.findChild<ProBadge*>()));
            for (const QToolButton* button : page.findChildren<QToolButton*>())
                EXPECT_TRUE(TestSupport::shownWhole(page, button));
        });
}

// Every symbol of the map draws: a name whose picture is missing or does not load leaves its cell blank.
TEST(KitGallery, IconSheet)
{
    TestSupport::saveScreenshots(
        u"kit"_s, u"icons"_s, QSize(900, 620), [](const Theme&) { return new IconSheet; },
        [](IconSheet&, const Theme& theme, const QImage& shot) {
            SCOPED_TRACE(theme.isDark ? "dark" : "light");
            const QStringList names = Icons::names();
            ASSERT_FALSE(names.isEmpty());
            for (int i = 0; i < names.size(); ++i) {
                const QRect icon(IconSheet::cell(i).topLeft() + QPoint(8, 4), QSize(22, 22));
                // The check stops at the first icon that falls outside the shot, since every later
                // cell lies further down.
                ASSERT_TRUE(shot.rect().contains(icon)) << "the sheet is too small for " << names.size() << " icons";
                int inked = 0;
                for (int y = icon.top(); y <= icon.bottom(); ++y)
                    for (int x = icon.left(); x <= icon.right(); ++x)
                        inked += shot.pixelColor(x, y) != theme.screenBg;
                // More than 10 pixels must differ from the background in each box, so a symbol
                // that did not draw fails by name.
                EXPECT_GT(inked, 10) << names[i].toStdString();
            }
        });
}

TEST(KitGallery, ScreenshotsInBothPalettes)
{
    // No checker is passed here; only the returned paths and the saved images are checked.
    const QStringList paths =
        TestSupport::saveScreenshots(u"app"_s, u"kit"_s, QSize(420, 320), [](const Theme&) { return makeGallery(); });
    ASSERT_EQ(paths.size(), 2);
    // The first two arguments pick the folder and the file stem, and each palette adds its own
    // suffix, light first.
    EXPECT_TRUE(paths[0].endsWith(u"/screenshots/app/kit-light.png"));
    EXPECT_TRUE(paths[1].endsWith(u"/screenshots/app/kit-dark.png"));
    // The window background is the palette's screen colour.
    EXPECT_EQ(QImage(paths[0]).pixelColor(2, 2), Theme::light().screenBg);
    EXPECT_EQ(QImage(paths[1]).pixelColor(2, 2), Theme::dark().screenBg);
}

} // namespace
