#include "app/WindowPlacement.h"
#include "core/Defaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

class WindowPlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.setGeometry(100, 100, 600, 400);
        main.show();
    }

    // A window of the application, as a run makes it: at its default size, placed before each showing.
    std::unique_ptr<QWidget> makeWindow(WindowPlacement** placement)
    {
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window);
        window->setMinimumSize(200, 150);
        window->resize(300, 200);
        *placement = new WindowPlacement(window.get(), u"window.cut"_s, defaults, [this] { return &main; });
        return window;
    }

    static void open(QWidget& window, WindowPlacement& placement)
    {
        placement.place();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QTemporaryDir dir;
    Defaults defaults{dir.filePath(u"Altivarden.conf"_s)};
    QWidget main;
};

// The first showing centres on the main window; after that the window comes back where the pilot left it, in the
// same run and in the next one.
TEST_F(WindowPlacementTest, FirstCentredThenWhereThePilotLeftIt)
{
    WindowPlacement* placement = nullptr;
    {
        auto window = makeWindow(&placement);
        open(*window, *placement);
        EXPECT_EQ(window->geometry(), QRect(250, 200, 300, 200));

        window->setGeometry(40, 60, 320, 240);
        window->close();
        open(*window, *placement);
        EXPECT_EQ(window->geometry(), QRect(40, 60, 320, 240));
        window->close();
    }
    // The next run, with the main window elsewhere.
    main.move(300, 150);
    auto again = makeWindow(&placement);
    open(*again, *placement);
    EXPECT_EQ(again->geometry(), QRect(40, 60, 320, 240));
}

// A kept place that is no longer whole on a screen (a smaller or fewer screens since) is brought onto it, frame
// and all, moved and shrunk no more than needed.
TEST(WindowPlacementFit, AKeptPlaceOffTheScreenComesWholeOntoIt)
{
    const QRect screen(0, 0, 1600, 1000);
    const QMargins frame(2, 24, 2, 2);
    struct Case {
        const char* name;
        QRect kept;
        QRect placed;
    };
    const Case cases[] = {
        {"whole already", QRect(100, 100, 720, 520), QRect(100, 100, 720, 520)},
        {"past the bottom left", QRect(-150, 900, 720, 520), QRect(2, 478, 720, 520)},
        {"past the right", QRect(1500, 300, 720, 520), QRect(878, 300, 720, 520)},
        {"title bar above the top", QRect(300, 5, 720, 520), QRect(300, 24, 720, 520)},
        {"larger than the screen", QRect(0, 0, 2000, 1400), QRect(2, 24, 1596, 974)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowPlacement::fitted(c.kept, screen, frame), c.placed);
    }
}

} // namespace
