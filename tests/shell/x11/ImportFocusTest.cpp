#include "AppUnderTest.h"
#include "PilotHands.h"
#include "RunTask.h"
#include "WindowManager.h"
#include "app/AuxiliaryWindow.h"
#include "ingest/IngestItemRow.h"
#include "ingest/IngestWindowView.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitUntil;

namespace {

using H = PilotHands;
constexpr unsigned long tab = 0xff09;   // XK_Tab
constexpr unsigned long enter = 0xff0d; // XK_Return
constexpr auto pace = 250ms;            // between a pilot's keys

QPoint centre(const QWidget* widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool handsDone(const PilotHands& hands)
{
    return waitUntil([&] { return hands.done(); }, 3 * PilotHands::patience) && hands.ok();
}

// The import window of the whole application, its keys and clicks through the X server with a window manager.
class ImportFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(windowManager.running()) << "a window manager on the test's display (openbox, scripts/setup)";
        ASSERT_TRUE(app.error().isEmpty()) << app.error().toStdString();
        app.window->show();
        app.app().openWindow(WindowID::ingest);
        window = app.app().window(WindowID::ingest);
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(waitUntil([&] { return (view = window->findChild<IngestWindowView*>()) != nullptr; }));
    }

    IngestItemRow* row(int index) const
    {
        QList<IngestItemRow*> rows;
        for (IngestItemRow* each : view->findChildren<IngestItemRow*>())
            if (each->isVisible())
                rows << each;
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return index < rows.size() ? rows[index] : nullptr;
    }

    TestSupport::WindowManager windowManager;
    TestSupport::AppUnderTest app;
    AuxiliaryWindow* window = nullptr;
    IngestWindowView* view = nullptr;
};

// "Add Folder…" of the empty window, its panel confirmed with Return: the list that the folder fills replaces the
// button that had the keyboard, and Tab must still walk the window's controls.
TEST_F(ImportFocus, TabWalksTheWindowAfterTheFolderPanelIsConfirmedWithReturn)
{
    auto* addFolder = view->findChild<QPushButton*>(u"emptyAddFolder"_s);
    ASSERT_TRUE(addFolder && addFolder->isVisible());
    const QString panelTitle = u"Pick a DCIM folder holding .LRF / .MP4+.SRT flights"_s;
    {
        const H hands({H::click(centre(addFolder)), H::waitForWindow(panelTitle)});
        ASSERT_TRUE(handsDone(hands)) << "the folder panel came up with the keyboard";
    }
    auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(panel);
    auto* name = panel->findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_TRUE(name);
    // The pilot types the folder's name after its parent's path; the panel offers to complete it meanwhile.
    name->setText(QFileInfo(app.card()).path() + u'/');
    {
        const H hands({H::type(QFileInfo(app.card()).fileName()), H::pause(pace), H::key(enter),
                       H::waitUntilGone(panelTitle), H::pause(pace), H::key(tab), H::pause(pace)});
        ASSERT_TRUE(handsDone(hands));
    }
    ASSERT_TRUE(waitUntil([&] { return view->settled() && row(0); })) << "the card's flights are listed";
    // From then on, each Tab moves the keyboard on to another control of the window.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        QWidget* before = QApplication::focusWidget();
        const H hands({H::key(tab), H::pause(pace)});
        ASSERT_TRUE(handsDone(hands));
        QWidget* after = QApplication::focusWidget();
        ASSERT_TRUE(after && after->isVisible() && window->isAncestorOf(after))
            << "a shown control of the window has the keyboard";
        EXPECT_NE(after, before) << "Tab moved it";
    }
}

// A row removed with the mouse: the keyboard keeps its place in the list, as Space on the row's button leaves it,
// instead of starting again at the window's first control.
TEST_F(ImportFocus, ARowRemovedWithTheMouseKeepsTheKeyboardsPlace)
{
    view->importURLs({QUrl::fromLocalFile(app.card())});
    ASSERT_TRUE(waitUntil([&] { return view->settled() && row(2); }, 30s));
    QWidget* next = row(2)->removeButton();
    const H hands({H::click(centre(row(0)->removeButton())), H::pause(pace), H::key(tab), H::pause(pace)});
    ASSERT_TRUE(handsDone(hands));
    ASSERT_FALSE(row(2)) << "the row went";
    EXPECT_EQ(QApplication::focusWidget(), next)
        << "Tab went on from the row now in the removed one's place: "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
}

} // namespace
