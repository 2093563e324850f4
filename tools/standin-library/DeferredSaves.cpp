#include "DeferredSaves.h"

#include "LibraryFolder.h"
#include "TurnLock.h"

#include <QFile>
#include <QFileInfo>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace DeferredSaves {
namespace {

// What is known of one file while saves of it are under way; dropped when none is.
struct FileState {
    std::optional<QByteArray> staged; // the newest content not yet on disk
    quint64 stagedVersion = 0;
    quint64 onDisk = 0;      // the version renamed into place last
    quint64 writing = 0;     // the version being written out, if any
    quint64 failed = 0;      // the newest version whose writing failed
    int failedError = 0;     // ... and why, as an errno value
    bool failedGone = false; // ... or whether the file or its folder had been deleted
    int running = 0;         // saves staged and not yet finished
};

std::mutex& tableMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::condition_variable& written()
{
    static std::condition_variable changed;
    return changed;
}

std::unordered_map<QString, FileState>& table()
{
    static std::unordered_map<QString, FileState> files;
    return files;
}

quint64 nextVersion = 0; // under tableMutex()

thread_local Scope* current = nullptr;

} // namespace

Scope::Scope(QString partDir) : m_partDir(std::move(partDir)), m_outer(current)
{
    current = this;
}

Scope::~Scope()
{
    for (const Staged& s : std::as_const(m_staged))
        finish(s);
    current = m_outer;
}

Scope::Outcome Scope::commit(TurnLock& library)
{
    Outcome all = Outcome::stored;
    const QList<Staged> staged = std::exchange(m_staged, {});
    for (const Staged& s : staged) {
        all = std::max(store(s, library), all);
        finish(s);
    }
    return all;
}

Scope::Outcome Scope::store(const Staged& s, TurnLock& library) const
{
    // Saves of one file that wait together share one write: whoever writes takes the newest staged content,
    // which holds every earlier change, and the others only wait for it to be on disk.
    std::unique_lock lock(tableMutex());
    FileState& state = table()[s.path];
    for (;;) {
        if (state.onDisk >= s.version)
            return Outcome::stored;
        if (state.failed >= s.version || !state.staged) {
            LibraryFolder::setLastWriteError(state.failedError);
            return state.failedGone ? Outcome::gone : Outcome::failed;
        }
        if (state.writing) {
            written().wait(lock);
            continue;
        }
        const quint64 version = state.stagedVersion;
        const QByteArray bytes = *state.staged;
        state.writing = version;
        lock.unlock();
        const QString part = LibraryFolder::partPath(m_partDir + u"/save"_s);
        bool stored = LibraryFolder::writeSynced(part, bytes);
        bool gone = false;
        if (stored) {
            // A deletion has the library to itself: while this is held, what is there stays there.
            std::shared_lock hold(library);
            const QFileInfo target(s.path);
            gone = s.existed ? !target.exists() : !QFileInfo(target.path()).isDir();
            stored = !gone && LibraryFolder::replace(part, s.path);
        }
        if (!stored)
            QFile::remove(part);
        lock.lock();
        state.writing = 0;
        (stored ? state.onDisk : state.failed) = version;
        if (!stored) {
            state.failedError = gone ? 0 : LibraryFolder::lastWriteError();
            state.failedGone = gone;
        }
        written().notify_all();
    }
}

void Scope::finish(const Staged& s)
{
    std::lock_guard lock(tableMutex());
    const auto found = table().find(s.path);
    if (found == table().end())
        return;
    FileState& state = found->second;
    // Stored or not, this content waits no longer: later reads go to the disk.
    if (state.staged && state.stagedVersion == s.version)
        state.staged.reset();
    if (--state.running == 0)
        table().erase(found);
}

bool stage(const QString& path, const QByteArray& bytes)
{
    if (!current)
        return false;
    std::lock_guard lock(tableMutex());
    FileState& state = table()[path];
    const quint64 version = ++nextVersion;
    state.staged = bytes;
    state.stagedVersion = version;
    ++state.running;
    current->m_staged.append({path, bytes, version, QFileInfo::exists(path)});
    return true;
}

std::optional<QByteArray> staged(const QString& path)
{
    std::lock_guard lock(tableMutex());
    const auto found = table().find(path);
    if (found == table().end())
        return std::nullopt;
    return found->second.staged;
}

} // namespace DeferredSaves
