// A small program that quits with a tool still running, as the application may: its task set goes in the event
// loop's last turn, after the loop has returned, or never (the program is killed). Arguments: the way to quit and
// a file for the tool to write its process number into.
#include "core/TaskSet.h"
#include "media/ProcessRunner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s last-turn|after-exec|stay pid-file\n", argv[0]);
        return 2;
    }
    const QString mode = args.at(1);
    const QString pidFile = args.at(2);

    auto* tasks = new TaskSet;
    // `exec` keeps the number the shell wrote: the tool is the shell's own process.
    tasks->add(ProcessRunner::run(
        u"/bin/sh"_s, {u"-c"_s, u"echo $$ > \"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 60"_s, pidFile}, {},
        tasks->token()));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!QFileInfo::exists(pidFile))
            return;
        poll.stop();
        if (mode == u"last-turn"_s) {
            delete std::exchange(tasks, nullptr);
            QCoreApplication::quit();
        } else if (mode == u"after-exec"_s) {
            QCoreApplication::quit();
        } else {
            std::puts("running");
            std::fflush(stdout);
        }
    });
    poll.start(10);
    const int status = QCoreApplication::exec();
    delete tasks;
    return status;
}
