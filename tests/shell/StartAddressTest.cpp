#include "GalleryViewTestSupport.h"
#include "MemorySecretStore.h"
#include "app/FirstFrame.h"
#include "app/MainWindow.h"
#include "shell/Shell.h"
#include "signin/MacLoginView.h"

#include <QSettings>
#include <sys/stat.h>

using namespace GalleryTest;

namespace {

// The address signed in to at start is kept for the sign-in screen that follows a sign-out. Writing the settings
// waits for the disk, so a start writes it only when it is new, and only once its window is on screen.
class StartAddressTest : public StandinGallery {
protected:
    void SetUp() override
    {
        StandinGallery::SetUp();
        // The window's placement reads the shared settings: kept in a folder of this run.
        static QTemporaryDir shared;
        Defaults::setSharedPath(shared.filePath(u"Altivarden.conf"_s));
        path = dir.filePath(u"start.conf"_s);
        switches.signIn = DevSwitches::SignIn{.base = server.baseUrl()};
    }

    // What the next start would read.
    QString savedAddress() const
    {
        return QSettings(path, QSettings::IniFormat).value(MacLoginView::lastBaseKey).toString();
    }

    // A written settings file is a new file in the old one's place.
    ino_t fileIdentity() const
    {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    }

    // Shows the shell's first window as main() does, and waits until it has been painted.
    void showFirstWindow(Shell& shell)
    {
        MainWindow* window = shell.app().newMainWindow();
        shell.firstWindowShown(window);
        bool painted = false;
        FirstFrame::after(
            window, window, [&painted] { painted = true; }, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return painted; }));
        QApplication::processEvents();
    }

    MemorySecretStore secrets;
    DevSwitches switches;
    QString path;
};

TEST_F(StartAddressTest, ANewAddressIsSavedOnceTheWindowIsOnScreen)
{
    Defaults settings(path);
    Shell shell(secrets, settings, switches);
    ASSERT_TRUE(shell.session().loggedIn());
    QApplication::processEvents();
    EXPECT_TRUE(savedAddress().isEmpty()) << "nothing is written before the window is painted";
    showFirstWindow(shell);
    EXPECT_EQ(savedAddress(), server.baseUrl());
}

TEST_F(StartAddressTest, AStartWithTheSavedAddressLeavesTheSettingsFileAlone)
{
    Defaults(path).set(MacLoginView::lastBaseKey, server.baseUrl());
    const ino_t before = fileIdentity();
    ASSERT_NE(before, 0u);
    Defaults settings(path);
    Shell shell(secrets, settings, switches);
    showFirstWindow(shell);
    EXPECT_EQ(fileIdentity(), before);
    EXPECT_EQ(savedAddress(), server.baseUrl());
}

TEST_F(StartAddressTest, SigningOutBeforeTheWindowIsPaintedStillOffersTheAddress)
{
    Defaults settings(path);
    Shell shell(secrets, settings, switches);
    shell.session().signOut();
    EXPECT_EQ(savedAddress(), server.baseUrl());
    EXPECT_EQ(MacLoginView::startingBase(settings), server.baseUrl());
}

} // namespace
