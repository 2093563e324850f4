#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class TurnLock;

// The files that many clients rewrite all the time (one flight's clips, one story) are saved in two steps. Under
// the file's lock a save reads, changes and stages the new content; after the lock is let go it writes that
// content to a new file, waits for the disk and renames it into place. So a burst of saves to one file waits
// on the disk side by side instead of one after the other, while each save still answers only once its change
// is on disk. Every read of a staged file sees the staged content, and a newer content on disk is never
// replaced by an older one.
namespace DeferredSaves {

// While a scope lives on a thread, LibraryFolder::writeFile stages there instead of writing. Staged content
// that is not committed (an exception, a refused answer) is forgotten when the scope ends.
class Scope {
public:
    // What became of the staged contents: all on disk; one was for a file or folder deleted meanwhile (and is
    // not brought back); one could not be written.
    enum class Outcome { stored, gone, failed };

    // New contents are written in `partDir`, on the library's disk but outside every folder that a deletion
    // moves, so that a save racing one leaves nothing behind in what was deleted.
    explicit Scope(QString partDir);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Writes every content staged in this scope. The writing and the wait for the disk happen outside `library`;
    // only the rename into place holds it shared, so that a change that has the library to itself waits for no
    // disk. A file that existed when its content was staged and is gone by then, or whose folder is gone, was
    // removed meanwhile: that content is dropped, and the outcome is `gone`.
    Outcome commit(TurnLock& library);

private:
    struct Staged {
        QString path;
        QByteArray bytes;
        quint64 version = 0;
        bool existed = false;
    };
    friend bool stage(const QString& path, const QByteArray& bytes);
    Outcome store(const Staged& staged, TurnLock& library) const;
    static void finish(const Staged& staged);

    QString m_partDir;
    QList<Staged> m_staged;
    Scope* m_outer;
};

// Stages the content when a scope lives on this thread (true); false: the caller writes it itself.
bool stage(const QString& path, const QByteArray& bytes);
// The content staged for `path` and not yet on disk, if any.
std::optional<QByteArray> staged(const QString& path);

} // namespace DeferredSaves
