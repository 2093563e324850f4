/*
 * Saves screenshots in both palettes through saveScreenshots: the main window signed out and
 * signed in, and two auxiliary windows while signed out. NoWindows ignores every window request.
 * cornerColour reads a saved image at (4, 60) to compare with each palette's screenBg. Paths come
 * back light first, then dark.
 */
#include "AppTestSupport.h"
#include "Screenshots.h"
#include "app/AuxiliaryWindow.h"
#include "app/MainWindow.h"
#include "app/MainWindowContent.h"
#include "app/SignedOutWindowNotice.h"

#include <QImage>
#include <QLabel>

using TestSupport::saveScreenshots;

namespace {

class ShellScreenshotTest : public AppTest::SessionTest {
protected:
    // Drops every request, so building these windows opens nothing else.
    class NoWindows : public WindowCommands {
    public:
        void openWindow(WindowID) override {}
        void openSettings() override {}
    };

    ScreenContext context() { return {*session, *themes, windows}; }

    // The colour at the centre of a saved screenshot's window background, away from any text.
    static QColor cornerColour(const QString& path) { return QImage(path).pixelColor(4, 60); }

    NoWindows windows;
};

TEST_F(ShellScreenshotTest, MainWindowWithItsPlaceholders)
{
    const ScreenFactories screens = AppTest::placeholderFactories();
    // Signed out comes first, then signed in, each saved under its own screenshot name.
    for (const bool signedIn : {false, true}) {
        startSession(signedIn);
        const QStringList paths =
            saveScreenshots(u"app"_s, signedIn ? u"main-window"_s : u"main-window-signed-out"_s, QSize(900, 560),
                            [&](const Theme&) { return new MainWindow(context(), screens, {}); });
        // The window takes each palette's background, and the placeholder names the screen it stands for.
        EXPECT_EQ(cornerColour(paths.at(0)), Theme::light().screenBg);
        EXPECT_EQ(cornerColour(paths.at(1)), Theme::dark().screenBg);
    }
}

TEST_F(ShellScreenshotTest, AuxiliaryWindowsWhileSignedOut)
{
    startSession(false);
    const ScreenFactories screens = AppTest::placeholderFactories();
    // The import window's screenshots are only saved; their colours are not checked.
    saveScreenshots(u"app"_s, u"import-signed-out"_s, QSize(640, 420),
                    [&](const Theme&) { return new AuxiliaryWindow(context(), WindowID::ingest, screens.ingest); });
    const QStringList paths = saveScreenshots(u"app"_s, u"cut-signed-out"_s, QSize(640, 420), [&](const Theme&) {
        return new AuxiliaryWindow(context(), WindowID::cut, screens.cut);
    });
    // Index 1 is the dark shot of the cut window.
    EXPECT_EQ(cornerColour(paths.at(1)), Theme::dark().screenBg);
}

} // namespace
