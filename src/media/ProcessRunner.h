#pragma once

#include "core/CancelToken.h"
#include "core/Error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// One finished child process: its exit code (or the number of the signal that ended it), its standard output
// as bytes and its standard error as text.
struct ProcessResult {
    int status = 0;
    QByteArray output;
    QString errorOutput;
};

// A tool run that the caller judged to have failed, or a failure of the caller's own before any run (then with
// status -1 and the caller's message as the standard-error text).
class ProcessError : public Error {
public:
    ProcessError(QString tool, int status, QString errorOutput);

    const QString& tool() const { return m_tool; }
    int status() const { return m_status; }
    const QString& errorOutput() const { return m_errorOutput; }

    // The tool, " exited ", the status and, when standard error has any, a colon and its last four lines.
    static QString errorDescription(const QString& tool, int status, const QString& errorOutput);

private:
    QString m_tool;
    int m_status;
    QString m_errorOutput;
};

// The child could not be started at all; carries the process library's own reason.
class ProcessLaunchError : public Error {
public:
    ProcessLaunchError(QString program, const QString& reason);
    const QString& program() const { return m_program; }

private:
    QString m_program;
};

namespace ProcessRunner {

using LineCallback = std::function<void(const QString& line)>;

inline constexpr std::chrono::milliseconds killGrace{2000};

// Runs the executable with exactly these arguments (no shell), standard input from the null device, the
// application's environment less the developer secrets, and waits for it to end however long it takes.
// Standard output is split into lines on bytes and each complete line goes to onLine (on the thread that
// awaits the run, as the bytes arrive); text after the last line feed is never delivered. Cancelling the
// token sends the child SIGTERM and the run still waits for it: the result then carries the child's own
// status, or 15; a child still running killGrace after SIGTERM gets SIGKILL (status 9). Throws ProcessLaunchError only
// when the child cannot be started. onLine must not throw. The child never outlives the application
// (ChildProcesses): the run must be started on the main thread.
QCoro::Task<ProcessResult> run(QString executable, QStringList arguments, LineCallback onLine = {},
                               CancelToken cancel = {});

// Decodes bytes that must be UTF-8 as a whole; nothing when any byte sequence is invalid.
std::optional<QString> strictUtf8(const QByteArray& bytes);

} // namespace ProcessRunner
