/*
 * Checks the icon set: every listed name must render in the colour asked for, the symbol names the
 * views use must resolve, unknown ones must give null icons and pixmaps, and pixmaps must scale
 * with the device pixel ratio. The desktop entry's icon file must exist and render. Each check
 * reads pixels back from a rendered image.
 */
#include "TestPaths.h"
#include "kit/Icons.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Counts opaque pixels and checks that each one is the requested colour.
int paintedPixels(const QImage& image, QRgb rgb)
{
    // Only fully opaque pixels are counted and compared; antialiased edges, which are partly
    // transparent, are skipped.
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255) {
                ++painted;
                EXPECT_EQ(c.rgb(), rgb) << x << "," << y;
            }
        }
    }
    return painted;
}

TEST(Icons, EveryListedNameDrawsInTheRequestedColour)
{
    const QStringList names = Icons::names();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = Icons::icon(name, QColor(0x2F6FE0));
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(24, 24));
        // More than six solid pixels are required, so an icon that drew almost nothing fails even
        // if those few pixels have the right colour.
        EXPECT_GT(paintedPixels(image, qRgb(0x2F, 0x6F, 0xE0)), 6);
    }
}

TEST(Icons, SymbolsTheViewsNameAreMappedAndUnknownOnesAreNot)
{
    for (const QString& name : {u"play.fill"_s, u"sparkles"_s, u"plus"_s, u"scissors"_s, u"film"_s, u"stop.fill"_s,
                                u"xmark"_s, u"chevron.right"_s, u"trash"_s, u"pencil"_s, u"square.and.arrow.up"_s,
                                u"link"_s, u"map"_s, u"square.grid.2x2"_s, u"line.3.horizontal.decrease.circle"_s,
                                u"checkmark.circle.fill"_s, u"person.crop.circle.badge.questionmark"_s})
        EXPECT_TRUE(Icons::contains(name)) << name.toStdString();
    // A name one letter short of a real one is not matched, so lookup is by the exact name.
    EXPECT_FALSE(Icons::contains(u"play.fil"_s));
    EXPECT_TRUE(Icons::icon(u"no.such.symbol"_s, Qt::black).isNull());
    EXPECT_TRUE(Icons::pixmap(u"no.such.symbol"_s, Qt::black, QSize(16, 16)).isNull());
}

TEST(Icons, PixmapsFollowThePixelRatio)
{
    const QPixmap pm = Icons::pixmap(u"play.fill"_s, Qt::white, QSize(16, 16), 2.0);
    // At ratio 2 the 16×16 request becomes 32×32 device pixels, while its logical size stays
    // 16×16.
    EXPECT_EQ(pm.size(), QSize(32, 32));
    EXPECT_EQ(pm.deviceIndependentSize(), QSizeF(16, 16));
}

} // namespace

namespace {

// The desktop entry's icon is installed from the source tree under the name the entry gives.
TEST(Icons, TheDesktopEntryNamesAnIconThatDraws)
{
    QFile entry(TestSupport::sourceDir() + u"/resources/altivarden.desktop"_s);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QString icon;
    // The last Icon= line wins; mid(5) drops the five characters of the key.
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n'))
        if (line.startsWith(u"Icon="_s))
            icon = line.mid(5);
    EXPECT_EQ(icon, u"altivarden"_s);
    QSvgRenderer svg(TestSupport::sourceDir() + u"/resources/app/"_s + icon + u".svg"_s);
    ASSERT_TRUE(svg.isValid());
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    // The centre column at row 12 lies inside the square, and pixel 1,1 lies outside its rounded
    // corner.
    EXPECT_EQ(image.pixelColor(32, 12).alpha(), 255) << "the square is drawn";
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "with rounded corners";
}

} // namespace
