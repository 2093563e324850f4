// A cut in the "Cut Story Clips" window and the session's end: the window closed alone lets the run finish; the
// session's end stops it as Stop does, and nothing of it reaches the library with the old token afterwards.
#include "CutTestSupport.h"
#include "MemorySecretStore.h"
#include "app/AuxiliaryWindow.h"
#include "kit/ThemeManager.h"
#include "library/AppModel.h"
#include "media/ChildProcesses.h"
#include "output/CutRoot.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

using namespace CutTest;
using Kind = CutPlanRow::Status::Kind;

namespace {

const QString token = u"t0ken"_s;

class CutAcrossSignOutTest : public CutFixture {
protected:
    void SetUp() override
    {
        CutFixture::SetUp();
        // ffmpeg reading its original no faster than it plays: a cut of a few seconds takes a few seconds.
        const QString wrapper = m_dir.filePath(u"slow-ffmpeg"_s);
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec ffmpeg -re \"$@\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        qputenv("ALTIVARDEN_FFMPEG", wrapper.toUtf8());
        server.on(u"GET"_s, u"/api/me"_s, ScriptedServer::Answer::json(R"({"id":1,"email":"p@example.com"})"));
        setEDL(u"p1"_s, u"alps"_s,
               {item(1, u"DJI_0002"_s, 0, 0.5, u"one.mp4"_s), item(2, u"DJI_0002"_s, 1, 5, u"two.mp4"_s)});
    }
    void TearDown() override { qunsetenv("ALTIVARDEN_FFMPEG"); }

    // Starts the run and waits until the second clip is partway cut.
    static void runIntoTheSecondClip(CutFlowModel& model)
    {
        model.run();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const CutPlanRow::Status& s = model.rows().at(1).status;
                return s.kind() == Kind::cutting && s.fraction() > 0;
            },
            60000));
    }

    QStringList partials() const
    {
        QStringList found;
        QDirIterator it(output, {u".partial-*"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    QList<ScriptedServer::Request> withToken(qsizetype from) const
    {
        QList<ScriptedServer::Request> found;
        const QList<ScriptedServer::Request> all = server.requests();
        for (qsizetype i = from; i < all.size(); ++i)
            if (all.at(i).header(u"Authorization"_s).contains(token))
                found << all.at(i);
        return found;
    }

    MemorySecretStore secrets;
};

TEST_F(CutAcrossSignOutTest, TheSessionsEndStopsTheRunAsStopDoesAndNothingLeavesWithItsToken)
{
    DevSwitches switches;
    switches.signIn = DevSwitches::SignIn{.base = server.baseUrl(), .token = token};
    AppModel session(secrets, *defaults, switches);
    ThemeManager themes(*defaults);
    struct NoWindows : WindowCommands {
        void openWindow(WindowID) override {}
        void openSettings() override {}
    } windows;
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.loggedIn(); }, 10000));
    AuxiliaryWindow window({session, themes, windows}, WindowID::cut,
                           [](const ScreenContext& context) { return new CutRoot(context); });
    window.show();
    auto* root = window.findChild<CutRoot*>();
    ASSERT_TRUE(root && root->model());
    QPointer<CutFlowModel> model = root->model();
    plan(*model);
    model->setMakeStory(false);

    // Closed alone, the window lets its run finish.
    runIntoTheSecondClip(*model);
    window.close();
    ASSERT_TRUE(waitRun(*model));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->rows().at(1).status.kind(), Kind::done) << model->rows().at(1).status.message().toStdString();

    // Again, with the story video and its music: the session ends while the second clip is cut.
    window.show();
    ASSERT_TRUE(QFile::remove(output + u"/alps/two.mp4"_s));
    model->setForce(true);
    model->setMakeStory(true);
    model->setTrack(u"a/b/03.Rain.m4a"_s);
    runIntoTheSecondClip(*model);
    const qsizetype asked = server.requests().size();
    session.signOut();
    EXPECT_TRUE(!model || !model->running()) << "stopped at once";
    EXPECT_EQ(root->view(), nullptr) << "the window shows the sign-in notice";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model; }, 30000)) << "the model goes once its run has ended";
    EXPECT_EQ(ChildProcesses::running(), 0) << "no tool left running";
    EXPECT_TRUE(QFileInfo::exists(output + u"/alps/one.mp4"_s)) << "a clip cut before stays";
    EXPECT_FALSE(QFileInfo::exists(output + u"/alps/two.mp4"_s));
    EXPECT_EQ(partials(), QStringList());
    QTest::qWait(300);
    for (const ScriptedServer::Request& r : withToken(asked))
        ADD_FAILURE() << "sent with the old token after the session ended: " << r.method.toStdString() << ' '
                      << r.path.toStdString();
    EXPECT_TRUE(server.requests(u"GET"_s, u"/music/a/b/03.Rain.m4a"_s).isEmpty());
}

} // namespace
