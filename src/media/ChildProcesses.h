#pragma once

#include <QIODevice>
#include <QStringList>
#include <chrono>

class QProcess;

// The tools this process has running, so that none outlives it. A child started through watch() ends when the
// thread that started it dies, however the process dies (even by SIGKILL), and every one still running is
// ended, SIGTERM first and SIGKILL after a grace period, when the application's loop ends, when the application
// object goes and when the process exits: a child whose run nobody awaits any more (its coroutine never resumed)
// is ended all the same. Children must be started from a thread that lives as long as they run: the main thread.
namespace ChildProcesses {

inline constexpr std::chrono::milliseconds quitGrace{1500};

// Starts the process as QProcess::start does and counts its child until the process object hears of its end.
void start(QProcess* process, const QString& program, const QStringList& arguments, QIODevice::OpenMode mode);

// Ends every child counted: SIGTERM, then SIGKILL to those still there after `grace`. Returns once each has
// ended or been sent SIGKILL. Safe from any thread and at exit.
void endAll(std::chrono::milliseconds grace = quitGrace);

// How many children are counted now.
int running();

} // namespace ChildProcesses
