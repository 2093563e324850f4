// The main window's place across a restart of the application: the real program, started twice on this test's
// display under a window manager, with its settings file in a temporary home.
#include "WindowManager.h"

#include <QDir>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << "×" << rect.height() << " at " << rect.x() << "," << rect.y();
}

namespace {

QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(u"xdotool"_s, arguments);
    if (!tool.waitForFinished(15000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

class MainWindowPlaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!wm.running())
            GTEST_SKIP() << "needs openbox on an X display";
        if (xdotool({u"version"_s}).isEmpty())
            GTEST_SKIP() << "needs xdotool";
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(u"runtime"_s);
        QFile::setPermissions(home.filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(10000);
        }
    }

    // Starts the application and waits for its main window on the screen; its X window.
    QString start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
        // Its own runtime folder: it must not hand over to another running copy.
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.setStandardInputFile(QProcess::nullDevice());
        app.start(QStringLiteral(ALTIVARDEN_EXECUTABLE), {});
        if (!app.waitForStarted(30000))
            return {};
        QString window;
        (void)QTest::qWaitFor(
            [&] {
                window = xdotool({u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(app.processId()),
                                  u"--name"_s, u"^Vistrane$"_s})
                             .section(u'\n', 0, 0);
                return !window.isEmpty();
            },
            120000);
        return window;
    }

    // Where the window's content stands on the screen, as the X server says.
    static QRect geometry(const QString& window)
    {
        const QString shell = xdotool({u"getwindowgeometry"_s, u"--shell"_s, window});
        auto field = [&](const QString& name) {
            return QRegularExpression(u"^%1=(-?\\d+)$"_s.arg(name), QRegularExpression::MultilineOption)
                .match(shell)
                .captured(1)
                .toInt();
        };
        return {field(u"X"_s), field(u"Y"_s), field(u"WIDTH"_s), field(u"HEIGHT"_s)};
    }

    // The window where it settles, once the window manager is done with it.
    static QRect settled(const QString& window)
    {
        QRect last = geometry(window);
        for (int steady = 0, round = 0; steady < 5 && round < 100; ++round) {
            QTest::qWait(100);
            const QRect now = geometry(window);
            steady = now == last ? steady + 1 : 0;
            last = now;
        }
        return last;
    }

    // Ctrl+Q at the keyboard, as the pilot quits.
    bool quit(const QString& window)
    {
        xdotool({u"windowactivate"_s, u"--sync"_s, window});
        xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+q"_s});
        return app.waitForFinished(60000) && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0;
    }

    TestSupport::WindowManager wm;
    QTemporaryDir home;
    QProcess app;
};

// Moved and resized, the main window opens there again after a restart, and again after the next one: the
// window manager's frame does not creep it across the screen.
TEST_F(MainWindowPlaceTest, ReopensWhereThePilotLeftIt)
{
    QString window = start();
    ASSERT_FALSE(window.isEmpty()) << "no main window";
    const QRect first = settled(window);

    xdotool({u"windowsize"_s, u"--sync"_s, window, u"1320"_s, u"880"_s});
    xdotool({u"windowmove"_s, u"--sync"_s, window, u"90"_s, u"50"_s});
    const QRect left = settled(window);
    ASSERT_EQ(left.size(), QSize(1320, 880));
    ASSERT_NE(left.topLeft(), first.topLeft());
    ASSERT_TRUE(quit(window));

    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE(restart);
        window = start();
        ASSERT_FALSE(window.isEmpty()) << "no main window";
        EXPECT_EQ(settled(window), left);
        ASSERT_TRUE(quit(window));
    }
}

} // namespace
