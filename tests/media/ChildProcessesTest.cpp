#include "media/ChildProcesses.h"
#include "RunTask.h"
#include "media/ProcessRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::runTask;
using TestSupport::waitUntil;

namespace {

// Gone, or a zombie nobody reaps (an orphan under an init that does not): either way it runs no more.
bool ended(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) == 'Z';
}

// The helper program quits (or is killed) with a tool running; the tool's number is read from the file it wrote.
class HelperRun {
public:
    explicit HelperRun(const QString& mode)
    {
        m_helper.setProgram(QCoreApplication::applicationDirPath() + u"/process_quit_helper"_s);
        m_helper.setArguments({mode, pidFile()});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A task whose frame is never resumed stays allocated: that is not what these tests are about.
        env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        m_helper.setProcessEnvironment(env);
        m_helper.start();
    }
    ~HelperRun()
    {
        // A tool that outlived a failing test goes with it.
        if (m_toolPid > 0 && !ended(m_toolPid))
            ::kill(static_cast<pid_t>(m_toolPid), SIGKILL);
        m_helper.kill();
        m_helper.waitForFinished();
    }
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    QString pidFile() const { return m_dir.filePath(u"tool.pid"_s); }
    QProcess& helper() { return m_helper; }

    // The tool's process number, once it has written it.
    qint64 toolPid()
    {
        if (m_toolPid > 0)
            return m_toolPid;
        waitUntil([&] { return QFile::exists(pidFile()); }, 20s);
        QFile file(pidFile());
        if (file.open(QIODevice::ReadOnly))
            m_toolPid = file.readAll().trimmed().toLongLong();
        return m_toolPid;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_helper;
    qint64 m_toolPid = 0;
};

// However the program ends, its tool ends with it: when its task set goes in the loop's last turn (the cancel
// it posts never runs), after the loop has returned, and when the program is killed and runs no code at all.
TEST(ChildProcesses, NoToolOutlivesTheProgramThatRanIt)
{
    for (const QString& mode : {u"last-turn"_s, u"after-exec"_s, u"stay"_s}) {
        SCOPED_TRACE(mode.toStdString());
        HelperRun run(mode);
        const qint64 tool = run.toolPid();
        ASSERT_GT(tool, 0) << run.helper().readAllStandardError().toStdString();
        if (mode == u"stay"_s) {
            ASSERT_FALSE(ended(tool)) << "the tool runs while the program does";
            run.helper().kill();
        }
        ASSERT_TRUE(run.helper().waitForFinished(20000));
        if (mode != u"stay"_s) {
            EXPECT_EQ(run.helper().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run.helper().exitCode(), 0) << run.helper().readAllStandardError().toStdString();
        }
        EXPECT_TRUE(waitUntil([&] { return ended(tool); }, 5s)) << "the tool " << tool << " still runs";
    }
}

// A run is counted while its child runs; ending them all ends the run as a cancel would, and a tool that ignores
// SIGTERM gets SIGKILL after the grace period.
TEST(ChildProcesses, EndingThemAllEndsEveryRunningTool)
{
    const int before = ChildProcesses::running();
    struct Case {
        const char* script;
        int status;
    };
    for (const Case& c :
         {Case{"exec sleep 60", 15}, Case{"trap '' TERM; echo ready; while :; do sleep 0.05; done", 9}}) {
        SCOPED_TRACE(c.script);
        bool ready = false;
        auto task = ProcessRunner::run(u"/bin/sh"_s, {u"-c"_s, QString::fromUtf8(c.script)},
                                       [&](const QString&) { ready = true; });
        QCoro::Task<ProcessResult> running = std::move(task);
        ASSERT_TRUE(waitUntil([&] { return ChildProcesses::running() == before + 1; }));
        if (c.status == 9) {
            ASSERT_TRUE(waitUntil([&] { return ready; })) << "the trap is set";
        }
        ChildProcesses::endAll(200ms);
        EXPECT_EQ(runTask(std::move(running), 10s).status, c.status);
        EXPECT_EQ(ChildProcesses::running(), before);
    }
}

} // namespace
