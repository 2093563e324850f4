#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The files that many clients rewrite all the time (one flight's clips, one story) are saved in two steps. Under
// the file's lock a save reads, changes and stages the new content; after the lock is let go it writes that
// content beside the file, waits for the disk and renames it into place. So a burst of saves to one file waits
// on the disk side by side instead of one after the other, while each save still answers only once its change
// is on disk. Every read of a staged file sees the staged content, and a newer content on disk is never
// replaced by an older one.
namespace DeferredSaves {

// While a scope lives on a thread, LibraryFolder::writeFile stages there instead of writing. Staged content
// that is not committed (an exception, a refused answer) is forgotten when the scope ends.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Writes every content staged in this scope; false when one of them could not be stored.
    bool commit();

private:
    struct Staged {
        QString path;
        QByteArray bytes;
        quint64 version = 0;
    };
    friend bool stage(const QString& path, const QByteArray& bytes);
    static bool store(const Staged& staged);
    static void finish(const Staged& staged);

    QList<Staged> m_staged;
    Scope* m_outer;
};

// Stages the content when a scope lives on this thread (true); false: the caller writes it itself.
bool stage(const QString& path, const QByteArray& bytes);
// The content staged for `path` and not yet on disk, if any.
std::optional<QByteArray> staged(const QString& path);

} // namespace DeferredSaves
