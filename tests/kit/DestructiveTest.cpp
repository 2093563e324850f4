#include "kit/Destructive.h"
#include "kit/Theme.h"
#include "kit/ThemedRoot.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Whether a pixel of `image` within `area` is near `colour`: antialiased text has a few at its core.
bool holds(const QImage& image, QRect area, const QColor& colour)
{
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                40)
                return true;
        }
    }
    return false;
}

// A button and a menu item in the destructive role read in the red of the theme their window has, and follow a
// change of theme; the menu's other items, and the marked one under the highlight, keep the menu's ink.
TEST(DestructiveTest, ButtonsAndMenuItemsReadInTheThemesRedAndFollowTheTheme)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* plain = new QPushButton(u"Retry"_s);
    auto* logOut = new QPushButton(u"Log out"_s);
    column->addWidget(plain);
    column->addWidget(logOut);
    Destructive::mark(logOut);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();

    for (const Theme* theme : {&Theme::light(), &Theme::dark(), &Theme::light()}) {
        SCOPED_TRACE(theme->isDark ? "dark" : "light");
        ThemedRoot::apply(&window, *theme);
        QApplication::processEvents();
        EXPECT_EQ(logOut->palette().color(QPalette::Active, QPalette::ButtonText), theme->destructive);
        EXPECT_EQ(logOut->palette().color(QPalette::Inactive, QPalette::ButtonText), theme->destructive);
        EXPECT_NE(plain->palette().color(QPalette::ButtonText), theme->destructive);

        QMenu menu(&window);
        QAction* settings = menu.addAction(u"Account Settings…"_s);
        QAction* signOut = menu.addAction(u"Sign Out"_s);
        Destructive::mark(signOut);
        EXPECT_TRUE(Destructive::isMarked(signOut));
        EXPECT_FALSE(Destructive::isMarked(settings));
        menu.setAttribute(Qt::WA_DontShowOnScreen);
        menu.popup(QPoint(0, 0));
        QApplication::processEvents();
        const QImage drawn = menu.grab().toImage();
        const qreal ratio = drawn.devicePixelRatio();
        const auto area = [&](QAction* action) {
            const QRect at = menu.actionGeometry(action);
            return QRect(at.topLeft() * ratio, at.size() * ratio);
        };
        EXPECT_TRUE(holds(drawn, area(signOut), theme->destructive)) << "Sign Out in red";
        EXPECT_FALSE(holds(drawn, area(settings), theme->destructive)) << "the other item in the menu's ink";
        menu.setActiveAction(signOut);
        const QImage highlighted = menu.grab().toImage();
        EXPECT_FALSE(holds(highlighted, area(signOut), theme->destructive)) << "the highlight's ink under it";
        menu.close();
    }
}

} // namespace
