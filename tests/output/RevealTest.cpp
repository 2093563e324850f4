// "Show in File Manager" on a private session bus: with no file manager, with one that answers and with one
// that never does.
#include "CutTestSupport.h"
#include "FakeOpener.h"
#include "RealDialogs.h"
#include "output/CutWindowView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace CutTest;

namespace {

const QString fileManagerName = u"org.freedesktop.FileManager1"_s;

// The one call of a file manager that the cut window makes; it answers, or keeps the caller waiting.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    bool answers = true;
    QStringList shown;
    QList<QDBusMessage> unanswered;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId, const QDBusMessage& call)
    {
        Q_UNUSED(startupId);
        shown << uris;
        if (!answers) {
            call.setDelayedReply(true);
            unanswered << call;
        }
    }
};

class RevealTest : public CutFixture {
protected:
    void SetUp() override
    {
        CutFixture::SetUp();
        daemon.setProgram(u"dbus-daemon"_s);
        daemon.setArguments({u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return daemon.canReadLine(); }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        // Nothing here opens folders either, so the bus's answer is the only one.
        savedPath = qgetenv("PATH");
        qputenv("PATH", noPrograms.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        QDBusConnection::disconnectFromBus(u"file-manager-side"_s);
        QDBusConnection::disconnectFromBus(u"app-side"_s);
        daemon.terminate();
        daemon.waitForFinished();
    }

    // The cut window with the story planned, as far as "Show in File Manager" needs it.
    void openWindow()
    {
        setEDL(u"p1"_s, u"alps"_s, {item(1, u"DJI_0001"_s, 2, 6, u"alps_01.mp4"_s)});
        model = std::make_unique<CutFlowModel>(
            std::make_shared<const APIClient>(server.baseUrl(), std::optional<QString>()), *defaults,
            CutFlowModel::Desktop::system(QDBusConnection::connectToBus(address, u"app-side"_s)));
        view = std::make_unique<CutWindowView>(model.get());
        view->resize(980, 560);
        view->show();
        plan(*model);
        QDir().mkpath(output + u"/alps"_s);
    }

    QProcess daemon;
    QString address;
    QTemporaryDir noPrograms;
    QByteArray savedPath;
    std::unique_ptr<CutFlowModel> model;
    std::unique_ptr<CutWindowView> view;
};

TEST_F(RevealTest, WithoutAFileManagerThePilotIsToldAtOnceWhereTheFilesAre)
{
    openWindow();
    model->revealReelFolder();
    QMessageBox* told = RealDialogs::waitForMessageBox();
    ASSERT_TRUE(told) << "told within moments, not after the bus's own time-out";
    EXPECT_EQ(told->informativeText(), output + u"/alps"_s);
    told->close();
}

// Without a file manager on the bus the folder goes to the desktop's opener, and what it ends with decides: one
// that says nothing took the folder, even after a while, is told; one that opened it is not.
TEST_F(RevealTest, TheOpenersOwnAnswerDecidesWhetherThePilotIsTold)
{
    openWindow();
    {
        TestSupport::FakeOpener opener(3, 3);
        model->revealReelFolder();
        QMessageBox* told = RealDialogs::waitForMessageBox(std::chrono::seconds(15));
        ASSERT_TRUE(told) << "a slow opener's failure still reaches the pilot";
        EXPECT_EQ(opener.given(), QStringList{output + u"/alps"_s});
        EXPECT_EQ(told->informativeText(), output + u"/alps"_s);
        ASSERT_TRUE(RealDialogs::click(told, u"Close"_s));
        ASSERT_TRUE(RealDialogs::waitUntilGone<QMessageBox>());
    }
    TestSupport::FakeOpener opener(0);
    QSignalSpy unanswered(model.get(), &CutFlowModel::revealUnanswered);
    model->revealReelFolder();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return opener.given().size() == 1; }));
    EXPECT_FALSE(RealDialogs::waitForMessageBox(std::chrono::milliseconds(500)));
    EXPECT_EQ(unanswered.count(), 0);
}

TEST_F(RevealTest, AFileManagerOnTheBusIsAskedAndOneThatNeverAnswersIsGivenUpOn)
{
    QDBusConnection side = QDBusConnection::connectToBus(address, u"file-manager-side"_s);
    FakeFileManager fileManager;
    ASSERT_TRUE(side.registerObject(u"/org/freedesktop/FileManager1"_s, &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(side.registerService(fileManagerName));
    openWindow();

    QSignalSpy unanswered(model.get(), &CutFlowModel::revealUnanswered);
    model->revealReelFolder();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fileManager.shown.size() == 1; }));
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(output + u"/alps"_s).toString()});

    fileManager.answers = false;
    model->revealReelFolder();
    QMessageBox* told = RealDialogs::waitForMessageBox(std::chrono::seconds(10));
    ASSERT_TRUE(told) << "a file manager that keeps the call is given a short time";
    EXPECT_EQ(fileManager.unanswered.size(), 1);
    EXPECT_EQ(unanswered.count(), 1) << "the file manager that answered needed no message";
    EXPECT_EQ(told->informativeText(), output + u"/alps"_s);
    told->close();
}

} // namespace

#include "RevealTest.moc"
