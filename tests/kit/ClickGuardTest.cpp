#include "kit/ClickGuard.h"
#include "QuickClicks.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;
using TestSupport::clickAfter;

namespace {

constexpr int quick = 150; // within the double-click interval

int paused()
{
    return QApplication::doubleClickInterval() + 100;
}

// A window of its own on the screen at `frame`, which takes the clicks at its places.
std::unique_ptr<QWidget> window(QRect frame)
{
    auto top = std::make_unique<QWidget>();
    top->setAttribute(Qt::WA_DontShowOnScreen, false);
    top->setGeometry(frame);
    top->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(top.get()));
    return top;
}

QPushButton* button(QWidget* parent, const QString& text, QRect at, int* clicks)
{
    auto* b = new QPushButton(text, parent);
    b->setGeometry(at);
    QObject::connect(b, &QPushButton::clicked, b, [clicks] { ++*clicks; });
    b->show();
    return b;
}

// A guarded control's quick second click, aimed at it, is ignored whatever has come under the pointer in its window
// meanwhile: the control itself or the one that took its place. Paused, the click is the pilot's own.
TEST(ClickGuard, AQuickSecondClickInTheGuardedControlsWindowIsIgnored)
{
    const auto top = window(QRect(100, 100, 400, 300));
    int runs = 0;
    int stops = 0;
    QPushButton* run = button(top.get(), u"Run"_s, QRect(20, 20, 120, 30), &runs);
    QPushButton* stop = button(top.get(), u"Stop"_s, QRect(20, 20, 120, 30), &stops);
    stop->hide();
    ClickGuard::guard(run);
    // Run turns into Stop, as a toolbar's run button does.
    QObject::connect(run, &QPushButton::clicked, run, [&] {
        run->hide();
        stop->show();
    });
    QWindow* handle = top->windowHandle();
    const QPoint at(60, 35);

    clickAfter(handle, at, paused());
    ASSERT_EQ(runs, 1);
    ASSERT_TRUE(stop->isVisible());
    clickAfter(handle, at, quick);
    EXPECT_EQ(stops, 0) << "the second click of the pair was meant for Run";
    clickAfter(handle, at, paused());
    EXPECT_EQ(stops, 1);

    // The guarded control's own repeat, and its double click.
    stop->hide();
    run->show();
    clickAfter(handle, at, paused());
    clickAfter(handle, at, quick);
    EXPECT_EQ(runs, 2);
    // Elsewhere in the window a quick click is a click.
    int others = 0;
    button(top.get(), u"Other"_s, QRect(200, 200, 120, 30), &others);
    clickAfter(handle, QPoint(260, 215), quick);
    EXPECT_EQ(others, 1);
}

// A key between the two presses makes them no pair: the pilot acted on what the first click brought (Esc closing
// the sheet the button opened) and clicks the button again at once.
TEST(ClickGuard, AKeyBetweenTwoQuickClicksMakesThemTwoClicks)
{
    const auto top = window(QRect(100, 100, 400, 300));
    int opens = 0;
    QPushButton* open = button(top.get(), u"3D"_s, QRect(20, 20, 120, 30), &opens);
    ClickGuard::guard(open);
    QWindow* handle = top->windowHandle();
    const QPoint at(60, 35);

    clickAfter(handle, at, paused());
    QTest::keyClick(top.get(), Qt::Key_Escape);
    clickAfter(handle, at, quick);
    EXPECT_EQ(opens, 2) << "the click after Esc was the pilot's own";
    // Without a key the pair is one click again.
    clickAfter(handle, at, quick);
    EXPECT_EQ(opens, 2);

    // Esc taken by a shortcut (a sheet's close) never comes as a key press of its own, and counts all the same.
    int escapes = 0;
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), top.get());
    QObject::connect(close, &QShortcut::activated, close, [&escapes] { ++escapes; });
    clickAfter(handle, at, paused());
    QTest::keyClick(top.get(), Qt::Key_Escape);
    ASSERT_EQ(escapes, 1);
    clickAfter(handle, at, quick);
    EXPECT_EQ(opens, 4) << "the click after the shortcut's Esc was the pilot's own";
}

// A window that comes up under the pointer between the two clicks of a pair takes the second, as every window that
// guards nothing does: a guard holds only its own window's clicks.
TEST(ClickGuard, AWindowThatCameUpUnderThePointerTakesTheQuickClick)
{
    const auto main = window(QRect(100, 100, 600, 400));
    std::unique_ptr<QWidget> opened;
    int opens = 0;
    int inside = 0;
    QPushButton* open = button(main.get(), u"Import…"_s, QRect(20, 20, 120, 30), &opens);
    ClickGuard::guard(open);
    QObject::connect(open, &QPushButton::clicked, open, [&] {
        opened = window(QRect(140, 110, 300, 200));
        button(opened.get(), u"Add Folder…"_s, QRect(0, 0, 300, 200), &inside);
    });
    int behind = 0;
    button(main.get(), u"Card"_s, QRect(40, 10, 400, 300), &behind)->lower();

    clickAfter(main->windowHandle(), QPoint(60, 35), paused());
    ASSERT_EQ(opens, 1);
    ASSERT_TRUE(opened);
    // At the same spot on the screen, now in the window that came up.
    clickAfter(opened->windowHandle(), opened->mapFromGlobal(main->mapToGlobal(QPoint(60, 35))), quick);
    EXPECT_EQ(inside, 1) << "the click reached the window under the pointer";
    // Elsewhere in it.
    clickAfter(opened->windowHandle(), QPoint(150, 150), quick);
    EXPECT_EQ(inside, 2);
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(opens, 1);
}

} // namespace
