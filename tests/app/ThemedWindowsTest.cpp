/*
 * Opens each kind of window a themed window can raise (a menu, a confirmation, a file dialog, a
 * combo picker and a tooltip) from a button inside a window run by ThemedRoot, and checks that it
 * wears the ThemeManager's current theme. Each Kind carries how to open it, where its background
 * shows and which palette roles it uses. expectThemed checks those roles, a grabbed background
 * pixel within a tolerance and the text contrast; menus also get an icon contrast check. Except
 * for the tooltip, each window is checked again after the preference flips while it stays open.
 * TearDown closes everything between cases.
 */
#include "RealDialogs.h"
#include "app/FilePanel.h"
#include "core/Defaults.h"
#include "kit/ConfirmDialog.h"
#include "kit/DesktopAppearance.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/ThemeManager.h"
#include "kit/ThemedRoot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double luminance(const QColor& c)
{
    // This is the WCAG relative luminance: each sRGB channel is linearised, then weighted, so
    // white gives 1 and black gives 0.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double x = luminance(a), y = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white, since (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Within a few steps per channel: styles shade some surfaces a little off the palette's colour.
bool near(const QColor& a, const QColor& b, int steps = 14)
{
    return std::abs(a.red() - b.red()) <= steps && std::abs(a.green() - b.green()) <= steps &&
           std::abs(a.blue() - b.blue()) <= steps;
}

const Theme& themeOf(ThemePref pref)
{
    // Cockpit maps to the dark theme; every other preference is treated as light.
    return pref == ThemePref::cockpit ? Theme::dark() : Theme::light();
}

// One kind of window a themed window opens: how it is opened, where its background shows, and which palette role
// its background comes from.
struct Kind {
    const char* name;
    // Returns the top-level window that appeared, or null if none did.
    std::function<QWidget*(QWidget* opener)> open;
    // Gives a point in the shown window's own coordinates; expectThemed scales it to device
    // pixels.
    std::function<QPoint(QWidget* shown)> backgroundAt;
    QPalette::ColorRole background;
    QPalette::ColorRole text;
};

class ThemedWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The desktop is made to prefer light, so the test's starting appearance does not depend
        // on the machine running it.
        device.setPortalScheme(DesktopAppearance::preferLight);
        root = new ThemedRoot(&window, manager, device);
        opener = new QPushButton(u"Open"_s, &window);
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override
    {
        // Closes every other visible top-level window, then rejects any dialog still showing, and
        // processes pending events before the next case.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != &window && w->isVisible())
                w->close();
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
                dialog->reject();
        }
        QApplication::processEvents();
    }

    // The kinds, in the order a pilot meets them.
    std::vector<Kind> kinds()
    {
        return {
            {"menu",
             [](QWidget* from) -> QWidget* {
                 auto* menu = new QMenu(from);
                 menu->setAttribute(Qt::WA_DeleteOnClose);
                 // Icons made in either palette's ink: the menu draws each in its own.
                 menu->addAction(Icons::icon(u"eye.slash"_s, Theme::dark().text), u"Hide Flight"_s);
                 menu->addAction(Icons::icon(u"trash"_s, Theme::light().text), u"Delete Flight…"_s);
                 menu->addAction(Icons::icon(u"play.fill"_s, Theme::dark().muted), u"Play"_s);
                 menu->popup(from->mapToGlobal(QPoint(0, from->height())));
                 return menu;
             },
             [](QWidget* shown) { return QPoint(shown->width() - 6, shown->height() / 2); }, QPalette::Base,
             QPalette::Text},
            {"confirmation",
             [](QWidget* from) -> QWidget* {
                 ConfirmDialog::Question question;
                 question.title = u"Delete this flight?"_s;
                 question.confirm = u"Delete Flight"_s;
                 return ConfirmDialog::ask(from, question, {});
             },
             [](QWidget*) { return QPoint(4, 4); }, QPalette::Window, QPalette::WindowText},
            {"file dialog",
             [this](QWidget* from) -> QWidget* {
                 auto* dialog = new QFileDialog(from->window(), u"Add Folder"_s, dir.path());
                 dialog->setFileMode(QFileDialog::Directory);
                 panels.push_back(FilePanel::run(dialog));
                 // The dialog is started through FilePanel and its task is kept in panels. The
                 // dialog's window is then found by RealDialogs::waitForFileDialog.
                 return RealDialogs::waitForFileDialog();
             },
             [](QWidget*) { return QPoint(3, 3); }, QPalette::Window, QPalette::WindowText},
            {"picker",
             [](QWidget* from) -> QWidget* {
                 auto* sheet = new QDialog(from->window());
                 sheet->setAttribute(Qt::WA_DeleteOnClose);
                 auto* combo = new QComboBox(sheet);
                 combo->setObjectName(u"picker"_s);
                 combo->addItems({u"Auto"_s, u"Beat"_s, u"Off"_s});
                 (new QVBoxLayout(sheet))->addWidget(combo);
                 sheet->open();
                 combo->showPopup();
                 // The popup list is a window of its own, so that window, not the sheet, is what
                 // gets checked.
                 return combo->view()->window();
             },
             [](QWidget* shown) {
                 auto* view = shown->findChild<QAbstractItemView*>();
                 // Row 2 is the last item, "Off". The point is 4 px inside its right end, mapped
                 // from the viewport into the popup window.
                 const QRect last = view->visualRect(view->model()->index(2, 0));
                 return view->viewport()->mapTo(shown, QPoint(last.right() - 4, last.center().y()));
             },
             QPalette::Base, QPalette::Text},
            {"tooltip",
             [](QWidget* from) -> QWidget* {
                 QToolTip::showText(from->mapToGlobal(QPoint(4, 4)), u"Import Flights"_s, from);
                 QWidget* tip = nullptr;
                 (void)QTest::qWaitFor([&tip] {
                     for (QWidget* w : QApplication::topLevelWidgets()) {
                         if (w->windowType() == Qt::ToolTip && w->isVisible())
                             tip = w;
                     }
                     return tip != nullptr;
                 });
                 return tip;
             },
             [](QWidget*) { return QPoint(2, 2); }, QPalette::ToolTipBase, QPalette::ToolTipText},
        };
    }

    // The window's background and text match the theme's palette, in its roles and where it is drawn.
    static void expectThemed(QWidget* shown, const Kind& kind, const Theme& theme)
    {
        const QPalette expected = theme.palette();
        EXPECT_EQ(shown->palette().color(kind.background), expected.color(kind.background));
        // Text is compared with theme.text whatever the role, so each kind's text role must carry
        // that one colour.
        EXPECT_EQ(shown->palette().color(kind.text), theme.text);
        const QImage picture = shown->grab().toImage();
        // grab() gives an image in device pixels, so the logical point is scaled by the image's
        // ratio.
        const QColor background = picture.pixelColor(kind.backgroundAt(shown) * picture.devicePixelRatio());
        EXPECT_TRUE(near(background, expected.color(kind.background)))
            << background.name().toStdString() << " for " << expected.color(kind.background).name().toStdString();
        EXPECT_GE(contrast(theme.text, background), 4.5);
    }

    // Each menu item's icon stands off the menu: its strongest pixel against the menu's background.
    static void expectIconsStandOff(QMenu* menu)
    {
        const QImage picture = menu->grab().toImage();
        const qreal scale = picture.devicePixelRatio();
        for (QAction* action : menu->actions()) {
            SCOPED_TRACE(action->text().toStdString());
            const QRect row = menu->actionGeometry(action);
            // The row's background is read near its right end, away from the icon.
            const QColor background = picture.pixelColor(QPoint(row.right() - 4, row.center().y()) * scale);
            double best = 1;
            // Scans a square as wide as the row's height plus 8 px from the row's left, where the
            // icon sits, and keeps the highest contrast. Starting at 1 means a blank area fails.
            for (int x = row.left(); x < row.left() + row.height() + 8; ++x) {
                for (int y = row.top(); y <= row.bottom(); ++y)
                    best = std::max(best, contrast(picture.pixelColor(QPoint(x, y) * scale), background));
            }
            EXPECT_GE(best, 3.0);
        }
    }

    QTemporaryDir dir;
    // Members are built in declaration order: the settings file lives in dir, and the manager
    // reads defaults, so these three must stay in this order.
    Defaults defaults{dir.filePath(u"Altivarden.conf"_s)};
    ThemeManager manager{defaults};
    DesktopAppearance device{false};
    QWidget window;
    // Made in SetUp as a child of window, which owns it.
    ThemedRoot* root = nullptr;
    QPushButton* opener = nullptr;
    // Holds the file panel tasks started by the file dialog kind for the life of the test.
    std::vector<QCoro::Task<QStringList>> panels;
};

// Every kind of window opened from a themed window wears that window's theme, and follows a change while open.
TEST_F(ThemedWindowsTest, EveryWindowOpenedTakesItsOpenersThemeAndFollowsAChange)
{
    for (const Kind& kind : kinds()) {
        for (ThemePref first : {ThemePref::cockpit, ThemePref::field}) {
            // Each kind is opened from both themes, so a change in either direction is checked.
            SCOPED_TRACE(std::string(kind.name) + (first == ThemePref::cockpit ? " from dark" : " from light"));
            manager.setPref(first);
            QWidget* shown = kind.open(opener);
            ASSERT_TRUE(shown);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            const auto expectAll = [&](const Theme& theme) {
                expectThemed(shown, kind, theme);
                if (auto* menu = qobject_cast<QMenu*>(shown))
                    expectIconsStandOff(menu);
                if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                    auto* red = box->findChild<QPushButton*>(u"confirmButton"_s);
                    // A confirmation's confirm button draws its text in the theme's destructive
                    // colour.
                    EXPECT_EQ(red->palette().color(QPalette::ButtonText), theme.destructive);
                }
            };
            expectAll(themeOf(first));
            // A tooltip lasts only while it shows; every other window stays open across the change.
            if (QString::fromLatin1(kind.name) != u"tooltip") {
                const ThemePref other = first == ThemePref::cockpit ? ThemePref::field : ThemePref::cockpit;
                manager.setPref(other);
                // Processing events lets the change reach windows already open before they are
                // checked.
                QApplication::processEvents();
                expectAll(themeOf(other));
            }
            // TearDown runs by hand, so each kind and theme starts with only the main window open.
            TearDown();
        }
    }
}

// A window that sets its own palette, as the Settings window does, gives it to the confirmation it opens.
TEST_F(ThemedWindowsTest, AConfirmationTakesTheAppearanceOfAWindowWithItsOwnPalette)
{
    // The manager is set to light while the settings window is dark, so only the opener's own
    // palette can make the box dark.
    manager.setPref(ThemePref::field);
    QWidget settings;
    ThemedRoot::apply(&settings, Theme::dark());
    settings.show();
    ConfirmDialog::Question question;
    question.title = u"Delete the processed copies?"_s;
    question.confirm = u"Delete"_s;
    QMessageBox* box = ConfirmDialog::ask(&settings, question, {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_EQ(box->palette().color(QPalette::Window), Theme::dark().screenBg);
    EXPECT_EQ(box->findChild<QPushButton*>(u"confirmButton"_s)->palette().color(QPalette::ButtonText),
              Theme::dark().destructive);
    box->reject();
}

} // namespace
