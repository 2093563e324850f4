#include "media/ChildProcesses.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ChildProcesses {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<pid_t> pids;
    QCoreApplication* hooked = nullptr; // the application whose end ends the children
    bool exitHook = false;
};

// Never destroyed: the exit handler reads it after static destructors may have run.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

void endAllAtExit()
{
    endAll();
}

// Hooks the ends of the process and of the application the first time a child starts under them.
void hookEnds(Registry& reg)
{
    if (!std::exchange(reg.exitHook, true))
        std::atexit(endAllAtExit);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || reg.hooked == app)
        return;
    reg.hooked = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { endAll(); });
    QObject::connect(app, &QObject::destroyed, [] {
        {
            std::lock_guard lock(registry().mutex);
            registry().hooked = nullptr;
        }
        endAll();
    });
}

void add(pid_t pid)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.pids.push_back(pid);
    hookEnds(reg);
}

void remove(pid_t pid)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::erase(reg.pids, pid);
}

// Gone, or a zombie that only waits to be reaped: it holds its number but runs no more. Plain system calls, since
// this also runs at exit, when Qt's own statics may be gone.
bool ended(pid_t pid)
{
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char line[512];
    const ssize_t size = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (size <= 0)
        return true;
    line[size] = '\0';
    // "pid (name) state …": the name may hold parentheses itself.
    const char* close = std::strrchr(line, ')');
    if (!close || close + 2 >= line + size)
        return true;
    const char state = close[2];
    return state == 'Z' || state == 'X' || state == 'x';
}

} // namespace

void start(QProcess* process, const QString& program, const QStringList& arguments, QIODevice::OpenMode mode)
{
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        // Only async-signal-safe calls here: this runs in the child between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above: then no signal comes, and the child must not start.
        if (::getppid() != parent)
            ::_exit(127);
    });
    process->start(program, arguments, mode);
    // Counted from here, not from started(), which comes from the event loop: the loop may never turn again.
    const auto pid = static_cast<pid_t>(process->processId());
    if (process->state() == QProcess::NotRunning || pid <= 0)
        return;
    add(pid);
    QObject::connect(process, &QProcess::stateChanged, process, [pid](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            remove(pid);
    });
}

void endAll(std::chrono::milliseconds grace)
{
    std::vector<pid_t> pids;
    {
        std::lock_guard lock(registry().mutex);
        pids = registry().pids;
    }
    // A counted child is not reaped before its process object hears of its end, so its number is still its own.
    for (const pid_t pid : pids)
        ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (!pids.empty()) {
        std::erase_if(pids, ended);
        if (pids.empty() || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const pid_t pid : pids)
        ::kill(pid, SIGKILL);
}

int running()
{
    std::lock_guard lock(registry().mutex);
    return static_cast<int>(registry().pids.size());
}

} // namespace ChildProcesses
