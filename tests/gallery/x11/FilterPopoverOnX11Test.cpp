#include "../GalleryViewTestSupport.h"
#include "Contrast.h"
#include "gallery/GalleryFilterBar.h"
#include "gallery/GalleryFilterPopover.h"

#include <QScreen>

using namespace GalleryTest;

namespace {

class FilterPopoverOnX11 : public StandinGallery {
protected:
    void TearDown() override { view.reset(); }

    static QColor onScreen(QPoint global)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
    }
};

// Under a bare X11 server nothing composites windows: the popup's rounded corners must show the window under
// them, not black.
TEST_F(FilterPopoverOnX11, ItsCornersShowTheWindowUnderThemWhereNothingBlendsThem)
{
    addFlights(2);
    const Theme theme = Theme::light();
    show({1200, 800}, {}, theme);
    ASSERT_TRUE(loaded());
    auto* bar = view->findChild<GalleryFilterBar*>();
    // The bar shows its buttons once the view has taken the loaded library, which may come a turn after the model.
    QWidget* button = view->findChild<QWidget*>(u"filtersButton"_s);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(bar->showFilters());
    QWidget* popup = bar->popover();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));

    const QPoint inside = popup->mapToGlobal(popup->rect().center());
    ASSERT_TRUE(waitUntil([&] { return onScreen(inside) == theme.surface; })) << "the panel is painted";
    // The bottom corners lie over the gallery's background. On a busy machine the server may show the panel before
    // the corners' last frame, so wait for them a while: without the fix they stay black.
    for (const QPoint corner : {popup->rect().bottomLeft(), popup->rect().bottomRight()}) {
        const QPoint at = popup->mapToGlobal(corner);
        waitUntil([&] { return onScreen(at) == theme.screenBg; });
        EXPECT_EQ(onScreen(at).name(), theme.screenBg.name()) << "at " << corner.x() << "," << corner.y();
    }
    // The outline is the theme's hairline over the panel, and the smoothed corner holds no dark pixel: in the light
    // palette no pixel there is darker than the hairline over the window.
    const QImage seen = QGuiApplication::primaryScreen()
                            ->grabWindow(0, popup->mapToGlobal(QPoint(0, 0)).x(), popup->mapToGlobal(QPoint(0, 0)).y(),
                                         popup->width(), popup->height())
                            .toImage();
    const QColor hairline = TestSupport::flattened(theme.hairline, theme.surface);
    const QColor edge = seen.pixelColor(popup->width() / 2, popup->height() - 1);
    EXPECT_LT(TestSupport::contrast(edge, hairline), 1.2) << edge.name().toStdString();
    const QColor darkest = TestSupport::flattened(theme.hairline, theme.screenBg);
    const int size = 14;
    for (int y = popup->height() - size; y < popup->height(); ++y) {
        for (int x = 0; x < size; ++x) {
            const QColor pixel = seen.pixelColor(x, y);
            ASSERT_GE(pixel.lightness(), darkest.lightness() - 12)
                << pixel.name().toStdString() << " at " << x << "," << y;
        }
    }
}

} // namespace
