#include "DeferredSaves.h"

#include "LibraryFolder.h"

#include <QFile>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace DeferredSaves {
namespace {

// What is known of one file while saves of it are under way; dropped when none is.
struct FileState {
    std::optional<QByteArray> staged; // the newest content not yet on disk
    quint64 stagedVersion = 0;
    quint64 onDisk = 0; // the version renamed into place last
    int running = 0;    // saves staged and not yet finished
};

std::mutex& tableMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<QString, FileState>& table()
{
    static std::unordered_map<QString, FileState> files;
    return files;
}

quint64 nextVersion = 0; // under tableMutex()

thread_local Scope* current = nullptr;

bool writeBeside(const QString& part, const QByteArray& bytes)
{
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    return written;
}

} // namespace

Scope::Scope() : m_outer(current)
{
    current = this;
}

Scope::~Scope()
{
    for (const Staged& s : std::as_const(m_staged))
        finish(s);
    current = m_outer;
}

bool Scope::commit()
{
    bool all = true;
    const QList<Staged> staged = std::exchange(m_staged, {});
    for (const Staged& s : staged) {
        const QString part = LibraryFolder::partPath(s.path);
        bool stored = writeBeside(part, s.bytes);
        bool renamed = false;
        {
            std::lock_guard lock(tableMutex());
            FileState& state = table()[s.path];
            if (stored && s.version > state.onDisk) {
                renamed = stored = LibraryFolder::replace(part, s.path);
                if (renamed)
                    state.onDisk = s.version;
            }
        }
        // Failed, or a newer content, which holds this one's change, is on disk already.
        if (!renamed)
            QFile::remove(part);
        finish(s);
        all = all && stored;
    }
    return all;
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
    current->m_staged.append({path, bytes, version});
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
