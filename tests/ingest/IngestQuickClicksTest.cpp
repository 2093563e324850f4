#include "IngestWindowTestSupport.h"
#include "QuickClicks.h"
#include "ingest/IngestItemRow.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

using namespace IngestWindowTest;
using TestSupport::waitUntil;

namespace {

using TestSupport::clickAfter;

constexpr int quick = 150;  // well within the double-click interval
constexpr int paused = 900; // well past it

CardScanner::FoundFlight flight(const QString& id)
{
    return {u"/nowhere/"_s + id + u".LRF"_s, id, std::nullopt, std::nullopt};
}

class IngestQuickClicksTest : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        queue = makeQueue();
        view = makeView(*queue);
        view->setAttribute(Qt::WA_DontShowOnScreen, false); // a window of its own, which takes the clicks
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QWidget* under(QPoint at) const { return view->childAt(at); }

    std::unique_ptr<IngestQueue> queue;
    std::unique_ptr<IngestWindowView> view;
};

// The next row slides up under the pointer as soon as one is removed: the second click of a quick pair was
// meant for the removed row and must not remove its neighbour.
TEST_F(IngestQuickClicksTest, ASecondQuickClickDoesNotRemoveTheRowThatSlidUp)
{
    queue->enqueue({flight(u"A"_s), flight(u"B"_s), flight(u"C"_s)});
    QApplication::processEvents();
    auto removeOf = [&](const QString& id) -> QWidget* {
        for (IngestItemRow* row : view->findChildren<IngestItemRow*>()) {
            if (row->id() == id && row->isVisible())
                return row->findChild<QToolButton*>(u"rowRemove"_s);
        }
        return nullptr;
    };
    QWidget* first = removeOf(u"A"_s);
    ASSERT_TRUE(first);
    const QPoint at = first->mapTo(view.get(), first->rect().center());
    ASSERT_EQ(under(at), first);

    clickAfter(view->windowHandle(), at, paused);
    ASSERT_EQ(ids(*queue), (QStringList{u"B"_s, u"C"_s}));
    ASSERT_TRUE(waitUntil([&] { return under(at) && under(at) == removeOf(u"B"_s); })) << "B slid up";
    clickAfter(view->windowHandle(), at, quick);
    EXPECT_EQ(ids(*queue), (QStringList{u"B"_s, u"C"_s}));

    // Clicked again after a pause, it is a click of its own.
    clickAfter(view->windowHandle(), at, paused);
    EXPECT_EQ(ids(*queue), QStringList{u"C"_s});
}

// "Stop" takes the place of "Start Upload" under the pointer: a quick second click must not stop the run the
// first one started.
TEST_F(IngestQuickClicksTest, ASecondQuickClickDoesNotStopTheRunJustStarted)
{
    work.hold = true;
    queue->enqueue({flight(u"A"_s)});
    QApplication::processEvents();
    auto* toolbar = view->findChild<QToolBar*>(u"ingestToolbar"_s);
    QWidget* start = toolbar->widgetForAction(view->findChild<QAction*>(u"startUploadAction"_s));
    QWidget* stop = toolbar->widgetForAction(view->findChild<QAction*>(u"stopAction"_s));
    // Near Start's trailing edge, where the narrower Stop comes to lie.
    const QPoint at = start->mapTo(view.get(), QPoint(start->width() - 8, start->height() / 2));
    ASSERT_EQ(under(at), start);

    clickAfter(view->windowHandle(), at, paused);
    ASSERT_TRUE(queue->running());
    ASSERT_TRUE(waitUntil([&] { return under(at) == stop; })) << "Stop came under the pointer";
    clickAfter(view->windowHandle(), at, quick);
    EXPECT_TRUE(queue->running());

    clickAfter(view->windowHandle(), at, paused);
    EXPECT_FALSE(queue->running());
    EXPECT_TRUE(waitUntil([&] { return !queue->busy(); }));
}

} // namespace
