/*
 * Renders a small widget gallery and an icon sheet through TestSupport::saveScreenshots, which
 * returns one saved PNG per palette, light first and then dark. makeGallery builds a page of
 * styled labels, a line edit, a check box and a button. IconSheet paints each name from
 * Icons::names in a grid. The gallery test checks both file names, and checks that a pixel near
 * the top-left corner of each image is that palette's screen background.
 */
#include "Screenshots.h"
#include "app/Font.h"
#include "app/Icons.h"
#include "app/Theme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QWidget* makeGallery()
{
    auto* page = new QWidget;
    // Filling the background from the page's palette is what puts screenBg under the corner pixel
    // checked at the end of the second test.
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
protected:
    void paintEvent(QPaintEvent*) override
    {
        const Theme theme = Theme::of(this);
        QPainter p(this);
        p.fillRect(rect(), theme.screenBg);
        p.setFont(Font::system(9));
        const QStringList names = Icons::names();
        const int columns = 6, cellW = 150, cellH = 44;
        for (int i = 0; i < names.size(); ++i) {
            // Cells fill six to a row, left to right: i = 7 gives column 1 and row 1, so its cell
            // starts at (150, 44).
            const QRect cell((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
            // Odd indices draw in the text colour and even ones in the accent, so both inks show
            // across the sheet.
            Icons::paint(p, QRectF(cell.left() + 8, cell.top() + 4, 22, 22), names[i],
                         i % 2 ? theme.text : theme.accent);
            p.setPen(theme.muted);
            p.drawText(cell.adjusted(4, 28, -4, 0), Qt::AlignLeft | Qt::AlignTop, names[i]);
        }
    }
};

TEST(KitGallery, IconSheet)
{
    TestSupport::saveScreenshots(u"app"_s, u"icons"_s, QSize(900, 620), [](const Theme&) { return new IconSheet; });
}

TEST(KitGallery, ScreenshotsInBothPalettes)
{
    const QStringList paths =
        TestSupport::saveScreenshots(u"app"_s, u"kit"_s, QSize(420, 320), [](const Theme&) { return makeGallery(); });
    ASSERT_EQ(paths.size(), 2);
    EXPECT_TRUE(paths[0].endsWith(u"/screenshots/app/kit-light.png"));
    EXPECT_TRUE(paths[1].endsWith(u"/screenshots/app/kit-dark.png"));
    // The window background is the palette's screen colour.
    EXPECT_EQ(QImage(paths[0]).pixelColor(2, 2), Theme::light().screenBg);
    EXPECT_EQ(QImage(paths[1]).pixelColor(2, 2), Theme::dark().screenBg);
}

} // namespace
