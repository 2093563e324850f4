#include "../GalleryViewTestSupport.h"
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
    QTest::mouseClick(view->findChild<QWidget*>(u"filtersButton"_s), Qt::LeftButton);
    ASSERT_TRUE(bar->showFilters());
    QWidget* popup = bar->popover();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));

    const QPoint inside = popup->mapToGlobal(popup->rect().center());
    ASSERT_TRUE(waitUntil([&] { return onScreen(inside) == theme.surface; })) << "the panel is painted";
    // The bottom corners lie over the gallery's background.
    for (const QPoint corner : {popup->rect().bottomLeft(), popup->rect().bottomRight()}) {
        const QColor seen = onScreen(popup->mapToGlobal(corner));
        EXPECT_EQ(seen.name(), theme.screenBg.name()) << "at " << corner.x() << "," << corner.y();
    }
}

} // namespace
