#include "ToolRun.h"

#include "media/ToolLocator.h"

#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace ToolRun {

QString ffmpeg()
{
    return ToolLocator::ffmpeg().value_or(u"ffmpeg"_s);
}

bool exiftool(const QStringList& arguments, QString* error, const std::atomic<bool>* stop)
{
    const auto tool = ToolLocator::exiftool();
    if (!tool) {
        *error = u"exiftool was not found."_s;
        return false;
    }
    if (tool->libDir)
        return run(u"perl"_s, QStringList{u"-I"_s, *tool->libDir, tool->script} + arguments, error, stop);
    return run(tool->script, arguments, error, stop);
}

bool run(const QString& program, const QStringList& arguments, QString* error, const std::atomic<bool>* stop)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // The server keeps SIGINT and SIGTERM blocked for its signal thread; a child must take them again, and
    // must not outlive the server even when the server is killed.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        if (error)
            *error = u"%1 could not be started: %2"_s.arg(program, process.errorString());
        return false;
    }
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (stop && stop->load()) {
            process.kill();
            process.waitForFinished(-1);
            if (error)
                *error = u"stopped"_s;
            return false;
        }
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error) {
        const QString stderrText = QString::fromUtf8(process.readAllStandardError()).trimmed();
        *error = u"%1 exited with %2%3"_s.arg(program)
                     .arg(process.exitCode())
                     .arg(stderrText.isEmpty() ? QString() : u": "_s + stderrText.right(400));
    }
    return false;
}

} // namespace ToolRun
