/*
 * Tests ProcessRunner::run, which starts a program as a coroutine task and hands each complete
 * standard-output line to an optional callback. It returns the raw output, the decoded standard
 * error and a status. Most tests drive /bin/sh through runShell with a wait limit on runTask.
 * Others cover launch failure, cancellation from the callback, from another thread or beforehand,
 * concurrent runs, and the message ProcessError builds.
 */
#include "media/ProcessRunner.h"
#include "MediaToolsTestSupport.h"
#include "RunTask.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <signal.h>

using namespace std::chrono_literals;
using TestSupport::runTask;

namespace {

const QString shell = QStringLiteral("/bin/sh");

// The 20-second limit bounds each test's wait; the slow test below passes a longer one.
ProcessResult runShell(const QString& script, ProcessRunner::LineCallback onLine = {}, CancelToken cancel = {},
                       std::chrono::milliseconds limit = 20s)
{
    return runTask(ProcessRunner::run(shell, {QStringLiteral("-c"), script}, std::move(onLine), cancel), limit);
}

TEST(ProcessRunner, DeliversWholeLinesAsTheyComeAndKeepsEveryByte)
{
    struct Case {
        const char* name;
        const char* script;
        QStringList lines;
        QByteArray output;
    };
    // A line reaches the callback only when its line feed arrives, while output keeps every byte,
    // so a trailing "b" is output but never a line. Bytes split across writes are joined before
    // decoding, so a split é still decodes, and a lone invalid byte becomes U+FFFD.
    const Case cases[] = {
        {"split across writes",
         "printf ab; sleep 0.1; printf 'c\\nd'; sleep 0.1; printf 'e\\n'",
         {"abc", "de"},
         "abc\nde\n"},
        {"empty line", "printf 'x\\n\\ny\\n'", {"x", "", "y"}, "x\n\ny\n"},
        {"last line without line feed", "printf 'a\\nb'", {"a"}, "a\nb"},
        {"character split across writes",
         "printf '\\303'; sleep 0.1; printf '\\251t\\351\\n'",
         {QStringLiteral(u"ét\uFFFD")},
         "\xc3\xa9t\xe9\n"},
        {"carriage return kept", "printf 'a\\r\\n'", {"a\r"}, "a\r\n"},
        {"no output", "true", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        const ProcessResult result = runShell(QString::fromUtf8(c.script), [&](const QString& line) { lines << line; });
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(ProcessRunner, CollectsOutputWithoutCallbackAndDecodesStandardErrorLeniently)
{
    const ProcessResult result =
        runShell(QStringLiteral("printf 'one\\ntwo'; printf 'bad \\377 byte\\nlast\\n' >&2; exit 3"));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, QByteArray("one\ntwo"));
    EXPECT_EQ(result.errorOutput, QStringLiteral(u"bad \uFFFD byte\nlast\n"));
}

TEST(ProcessRunner, StatusIsTheExitCodeOrTheSignalNumber)
{
    // A normal exit gives its code; a death by signal gives the signal number, 9 for KILL and 15
    // for TERM.
    const std::pair<const char*, int> cases[] = {
        {"exit 0", 0}, {"exit 1", 1}, {"exit 42", 42}, {"kill -KILL $$", 9}, {"kill -TERM $$", 15},
    };
    for (const auto& [script, status] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EQ(runShell(QString::fromUtf8(script)).status, status);
    }
}

TEST(ProcessRunner, ChildGetsNullInputAndNoDeveloperSecrets)
{
    MediaToolsTest::EnvGuard env;
    env.set("ZEZOD_TOKEN", QStringLiteral("secret-token"));
    env.set("ZEZOD_PASS", QStringLiteral("secret-pass"));
    env.set("ZEZOD_USER", QStringLiteral("pilot"));
    // The shell prints unset for a missing variable: the token and pass variables are removed
    // while the user one passes through. wc -c counting 0 and read hitting end of file show
    // standard input is empty.
    const ProcessResult result =
        runShell(QStringLiteral("echo \"${ZEZOD_TOKEN-unset}|${ZEZOD_PASS-unset}|${ZEZOD_USER-unset}\"; wc -c; "
                                "if read line; then echo read; else echo eof; fi"));
    EXPECT_EQ(result.output, QByteArray("unset|unset|pilot\n0\neof\n"));
}

TEST(ProcessRunner, LaunchFailureThrowsAndNeverCallsBack)
{
    QTemporaryDir dir;
    const QString notExecutable =
        MediaToolsTest::writeScript(dir.filePath(QStringLiteral("plain")), "#!/bin/sh\necho hi\n", false);
    // A missing file, a file without execute permission and a directory must each throw from the
    // task.
    for (const QString& program : {dir.filePath(QStringLiteral("missing")), notExecutable, dir.path()}) {
        SCOPED_TRACE(program.toStdString());
        bool called = false;
        EXPECT_THROW(runTask(ProcessRunner::run(program, {}, [&](const QString&) { called = true; })),
                     ProcessLaunchError);
        EXPECT_FALSE(called);
    }
}

TEST(ProcessRunner, CancelTerminatesTheChildAndStillReturnsItsOutput)
{
    CancelToken token;
    QString pid;
    // The shell prints its pid, then exec replaces it with sleep under the same pid, so the pid
    // names the process the cancel ends.
    const ProcessResult result = runShell(
        QStringLiteral("echo $$; echo started; exec sleep 30"),
        [&](const QString& line) {
            if (pid.isEmpty())
                pid = line;
            else if (line == QStringLiteral("started"))
                token.cancel();
        },
        token);
    EXPECT_EQ(result.status, 15);
    EXPECT_EQ(result.output, pid.toUtf8() + "\nstarted\n");
    ASSERT_FALSE(pid.isEmpty());
    EXPECT_EQ(::kill(pid.toInt(), 0), -1); // reaped: no such process any more
    EXPECT_EQ(errno, ESRCH);

    // A child that handles the request ends with its own status.
    CancelToken polite;
    const ProcessResult handled = runShell(
        QStringLiteral("trap 'echo bye; exit 3' TERM; echo ready; while true; do sleep 0.05; done"),
        [&](const QString& line) {
            if (line == QStringLiteral("ready"))
                polite.cancel();
        },
        polite);
    // "bye" is written after the TERM, so the runner keeps reading until the child exits.
    EXPECT_EQ(handled.status, 3);
    EXPECT_EQ(handled.output, QByteArray("ready\nbye\n"));

    // A child that ignores the request is killed after the grace period, so a cancel cannot hang.
    CancelToken ignored;
    const ProcessResult killed = runShell(
        QStringLiteral("trap '' TERM; echo ready; while true; do sleep 0.05; done"),
        [&](const QString& line) {
            if (line == QStringLiteral("ready"))
                ignored.cancel();
        },
        ignored);
    // Status 9 shows that the ignored TERM was followed by a KILL.
    EXPECT_EQ(killed.status, 9);
    EXPECT_EQ(killed.output, QByteArray("ready\n"));
}

TEST(ProcessRunner, CancelFromAnotherThreadOrBeforeTheStart)
{
    // The thread starts once the child has said it runs.
    CancelToken token;
    std::thread canceller;
    // The token is captured by copy and cancels the same run from the new thread, which starts
    // only on the first line and is joined after the run.
    const auto started = [&canceller, token](const QString&) {
        if (!canceller.joinable())
            canceller = std::thread([token] { token.cancel(); });
    };
    EXPECT_EQ(runShell(QStringLiteral("echo running; exec sleep 30"), started, token).status, 15);
    canceller.join();

    // Already cancelled: the child never starts.
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    CancelToken cancelled;
    cancelled.cancel();
    const ProcessResult result = runShell(QStringLiteral("touch '%1'").arg(marker), {}, cancelled);
    EXPECT_NE(result.status, 0);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST(ProcessRunner, SeveralRunsAtOnceKeepTheirOwnOutput)
{
    auto both = [&]() -> QCoro::Task<std::pair<ProcessResult, ProcessResult>> {
        // Both children start before either is awaited; awaiting the second first, while the first
        // still sleeps, shows each run keeps its own output and status.
        auto first = ProcessRunner::run(shell, {QStringLiteral("-c"), QStringLiteral("sleep 0.2; echo first")});
        auto second = ProcessRunner::run(shell, {QStringLiteral("-c"), QStringLiteral("echo second; exit 2")});
        ProcessResult b = co_await std::move(second);
        ProcessResult a = co_await std::move(first);
        co_return std::pair{a, b};
    };
    const auto [a, b] = runTask(both());
    EXPECT_EQ(a.output, QByteArray("first\n"));
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(b.output, QByteArray("second\n"));
    EXPECT_EQ(b.status, 2);
}

// Slow on purpose (31 s): proves that no 30-second wait limit applies to a child, as a long stitch needs.
TEST(ProcessRunner, SlowChildRunningPast30SecondsFinishesNormally)
{
    const ProcessResult result = runShell(QStringLiteral("sleep 31; echo done"), {}, {}, 90s);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, QByteArray("done\n"));
}

TEST(ProcessError, MessageIsToolStatusAndTheLastFourLinesOfStandardError)
{
    struct Case {
        QString tool;
        int status;
        QString errorOutput;
        QString message;
    };
    // The message is the tool, "exited" and the status, then a colon and the last four non-blank
    // lines of standard error, so a, b, blank, c, d, e keeps b to e. Empty or all-blank standard
    // error leaves only the first part.
    const Case cases[] = {
        {QStringLiteral("ffmpeg"), 1, QStringLiteral("a\nb\n\nc\nd\ne\n"),
         QStringLiteral("ffmpeg exited 1:\nb\nc\nd\ne")},
        {QStringLiteral("ffmpeg"), 1, QStringLiteral("only\n"), QStringLiteral("ffmpeg exited 1:\nonly")},
        {QStringLiteral("ffmpeg"), 1, QString(), QStringLiteral("ffmpeg exited 1")},
        {QStringLiteral("exiftool"), 0, QStringLiteral("\n\n\n"), QStringLiteral("exiftool exited 0")},
        {QStringLiteral("tools"), -1, QStringLiteral("ffmpeg/ffprobe/exiftool not found"),
         QStringLiteral("tools exited -1:\nffmpeg/ffprobe/exiftool not found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const ProcessError error(c.tool, c.status, c.errorOutput);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.tool(), c.tool);
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.errorOutput(), c.errorOutput);
    }
}

} // namespace
