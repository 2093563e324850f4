#include "media/ProcessRunner.h"

#include "media/ChildProcesses.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <mutex>
#include <utility>

ProcessError::ProcessError(QString tool, int status, QString errorOutput)
    : Error(errorDescription(tool, status, errorOutput)), m_tool(std::move(tool)), m_status(status),
      m_errorOutput(std::move(errorOutput))
{
}

QString ProcessError::errorDescription(const QString& tool, int status, const QString& errorOutput)
{
    QString message = tool + QStringLiteral(" exited ") + QString::number(status);
    QStringList pieces = errorOutput.split(u'\n', Qt::SkipEmptyParts);
    if (pieces.size() > 4)
        pieces = pieces.mid(pieces.size() - 4);
    if (!pieces.isEmpty())
        message += QStringLiteral(":\n") + pieces.join(u'\n');
    return message;
}

ProcessLaunchError::ProcessLaunchError(QString program, const QString& reason)
    : Error(reason.isEmpty() ? QStringLiteral("could not start %1").arg(program) : reason),
      m_program(std::move(program))
{
}

namespace ProcessRunner {
namespace {

// Developer switches that hold credentials; no tool has any business reading them.
constexpr const char* kSecretVariables[] = {"ZEZOD_TOKEN", "ZEZOD_PASS"};

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : kSecretVariables)
        env.remove(QString::fromLatin1(name));
    return env;
}

// What the process's signal handlers and the waiting coroutine share. Everything but `alive` is touched only
// on the thread that owns the process; `alive` guards cancel requests that may come from any thread.
struct RunState : std::enable_shared_from_this<RunState> {
    QProcess* process = nullptr;
    LineCallback onLine;
    QByteArray out;
    QByteArray err;
    QByteArray lineBuf;
    bool ended = false;
    bool launchFailed = false;
    QString launchReason;
    int status = 0;
    std::coroutine_handle<> waiter;
    std::mutex aliveMutex;
    bool alive = true;

    void appendOut(const QByteArray& chunk)
    {
        if (chunk.isEmpty())
            return;
        out += chunk;
        if (!onLine)
            return;
        // Split on bytes first so that a character cut in two by a read is decoded whole.
        lineBuf += chunk;
        QStringList lines;
        qsizetype start = 0;
        for (qsizetype nl = lineBuf.indexOf('\n'); nl >= 0; nl = lineBuf.indexOf('\n', start)) {
            lines << QString::fromUtf8(lineBuf.constData() + start, nl - start);
            start = nl + 1;
        }
        lineBuf.remove(0, start);
        for (const QString& line : std::as_const(lines))
            onLine(line);
    }

    // SIGTERM first, so that a tool may clean up; one that ignores it is killed after the grace period.
    void stop()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        QTimer::singleShot(killGrace, process, [p = process] {
            if (p->state() != QProcess::NotRunning)
                p->kill();
        });
    }

    void end()
    {
        ended = true;
        // Resume from the event loop rather than from inside QProcess's own signal emission.
        QMetaObject::invokeMethod(
            process,
            [self = shared_from_this()] {
                if (auto handle = std::exchange(self->waiter, {}))
                    handle.resume();
            },
            Qt::QueuedConnection);
    }
};

struct EndAwaiter {
    RunState& state;
    bool await_ready() const noexcept { return state.ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state.waiter = handle; }
    void await_resume() const noexcept {}
};

// Lets go of the process when the run ends, however it ends: no handler may reach the state afterwards, and
// the object itself goes away once control is back in the event loop.
struct ProcessRelease {
    std::shared_ptr<RunState> state;
    ~ProcessRelease()
    {
        {
            std::lock_guard lock(state->aliveMutex);
            state->alive = false;
        }
        state->waiter = {};
        // Only a frame destroyed before its child ended gets here with the child running: nobody reads it now.
        if (state->process->state() != QProcess::NotRunning)
            state->process->kill();
        // The count of running children keeps its own handler, which hears when the child has been reaped.
        QProcess* process = state->process;
        QObject::disconnect(process, &QProcess::readyReadStandardOutput, nullptr, nullptr);
        QObject::disconnect(process, &QProcess::readyReadStandardError, nullptr, nullptr);
        QObject::disconnect(process, &QProcess::started, nullptr, nullptr);
        QObject::disconnect(process, &QProcess::errorOccurred, nullptr, nullptr);
        QObject::disconnect(process, &QProcess::finished, nullptr, nullptr);
        process->deleteLater();
    }
};

} // namespace

QCoro::Task<ProcessResult> run(QString executable, QStringList arguments, LineCallback onLine, CancelToken cancel)
{
    // A run cancelled before it began never starts its child; it ends as a terminated one would.
    if (cancel.isCancelled())
        co_return ProcessResult{15, {}, {}};

    auto state = std::make_shared<RunState>();
    state->onLine = std::move(onLine);
    state->process = new QProcess;
    ProcessRelease release{state};
    QProcess* process = state->process;
    RunState* s = state.get();

    process->setProcessEnvironment(childEnvironment());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::SeparateChannels);

    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [s] { s->appendOut(s->process->readAllStandardOutput()); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [s] { s->err += s->process->readAllStandardError(); });
    QObject::connect(process, &QProcess::started, process, [s, cancel] {
        if (cancel.isCancelled())
            s->stop();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [s](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || s->ended)
            return;
        s->launchFailed = true;
        s->launchReason = s->process->errorString();
        s->end();
    });
    QObject::connect(process, &QProcess::finished, process, [s](int exitCode, QProcess::ExitStatus) {
        if (s->ended)
            return;
        // After a crash Qt reports the number of the signal that ended the child as its exit code.
        s->status = exitCode;
        s->end();
    });

    std::weak_ptr<RunState> weak = state;
    CancelScope scope(cancel, [weak] {
        auto st = weak.lock();
        if (!st)
            return;
        std::lock_guard lock(st->aliveMutex);
        if (!st->alive)
            return;
        QMetaObject::invokeMethod(
            st->process,
            [st] {
                if (st->alive && st->process->state() == QProcess::Running)
                    st->stop();
            },
            Qt::QueuedConnection);
    });

    ChildProcesses::start(process, executable, arguments, QIODevice::ReadOnly);
    co_await EndAwaiter{*s};

    if (s->launchFailed)
        throw ProcessLaunchError(executable, s->launchReason);

    s->appendOut(process->readAllStandardOutput());
    s->err += process->readAllStandardError();
    co_return ProcessResult{s->status, s->out, QString::fromUtf8(s->err)};
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace ProcessRunner
