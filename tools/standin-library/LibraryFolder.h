#pragma once

#include "FlightIndex.h"
#include "library/Flight.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

// The library on disk. Every write replaces its file in one step (write, then rename), so a crash or a kill
// leaves either the old or the new file, and the library survives a restart.
//
//   state.json                    hidden flights, sample flights, share links, quota
//   flights/<id>/                 committed flights: flight.json, thumb.jpg, proxy.mp4, proxy_480.mp4,
//                                 clips.json, moments.json, clips/<clip id>.jpg
//   staging/<id>/                 files of an upload not yet committed
//   incoming/                     files of uploads still arriving, and saves and stills being written
//   removed-samples/<id>/         sample flights taken out of the library, until they are restored
//   trash/                        what is being deleted: moved here in one step, then removed
//   projects/<id>.json            stories
//   renders/<id>.mp4, <id>.json   rendered story videos and their records
//   music/                        music beds, in folders or not
class LibraryFolder {
public:
    // Makes the folders that are missing and removes leftovers of writes that a kill interrupted.
    explicit LibraryFolder(const QString& root);

    ~LibraryFolder(); // writes share views that were only counted so far

    const QString& root() const { return m_root; }
    QString path(const QString& relative) const;
    QString flightDir(const QString& id) const;
    QString stagingDir(const QString& id) const;
    QString removedSampleDir(const QString& id) const;
    QString projectFile(const QString& id) const;
    QString renderVideo(const QString& id) const;
    QString renderRecord(const QString& id) const;
    QString musicDir() const;

    const QJsonObject& state() const { return m_state; }
    // Sets one key of state.json and writes the file at once; false, with the state as it was, when the file
    // could not be written.
    bool setState(const QString& key, const QJsonValue& value);
    // Counts one view of a share link. Views are written with the next change of state, or at most every
    // few seconds, so that anonymous viewers cannot make the server rewrite its state on every request.
    void countView(const QString& token);
    // Writes views counted since the last write.
    void flush();
    QStringList stateList(const QString& key) const;

    // Committed flights, newest first (identifiers begin with their date and time); a folder without its
    // flight.json is none.
    QStringList flightIds() const;
    bool hasFlight(const QString& id) const;
    // The library index entry of one flight, built from its flight.json; a record that does not read gives
    // an entry with only the identifier.
    Flight flight(const QString& id) const;
    // The encoded index of every flight, {"flights": [...]}.
    QByteArray manifest() const;
    // The flight.json's "meta" object, {} when missing.
    QJsonObject flightMeta(const QString& id) const;
    // The server has added, replaced or removed a flight.
    void flightsChanged() { m_index->invalidate(); }
    // The index as it is now: the same object for as long as no flight changed.
    std::shared_ptr<const FlightIndex::Snapshot> index() const { return m_index->current(); }
    // The bytes the flights' folders hold. Kept per flight: a flight is measured again once the server has written
    // to it (flightWritten()), or a look at its folder finds a change made from outside: a file added, removed or
    // changed, beside its record or inside one of its subfolders (clips/). Such a look costs a listing of the folder
    // and its subfolders and is made at most once a second per flight; every count is made again after a minute.
    qint64 usedBytes() const;
    // The server has written into the flight's folder, added it or removed it; call it once the files are in place.
    void flightWritten(const QString& id);
    qint64 quota() const;

    QList<QJsonObject> projects() const; // newest change first
    std::optional<QJsonObject> project(const QString& id) const;
    QList<QJsonObject> renders() const; // newest first

    // A story's music beds, as paths relative to music/.
    QStringList musicTracks() const;

    // Takes a file or folder out of the library in one step and then removes it; of a link, only the link.
    bool discard(const QString& path);

    // Whether an identifier can name a file or folder: not empty, ".", "..", without "/", "\\", control characters
    // (NUL, tabs, line ends) or bidirectional controls, and short enough for the disk.
    static bool isName(const QString& id);
    // Whether the text holds no control characters and no bidirectional controls, which make a name show
    // differently from what it is.
    static bool isPlain(const QString& text);
    // The longest name of a file or folder that the disk takes, in bytes of UTF-8.
    static constexpr qsizetype maxNameBytes = 255;
    static bool fitsDisk(const QString& name);
    // Whether the path, with its links resolved as far as they exist, lies inside the library folder.
    bool contains(const QString& path) const;
    // Both: the identifier names something at `path`, and that stays in the library.
    bool isSafe(const QString& id, const QString& path) const { return isName(id) && contains(path); }
    // readObject() of a file that lies inside the library, its links followed; {} for one that leads out of it.
    // Lists read what single reads would: nothing from outside.
    QJsonObject readInside(const QString& path) const { return contains(path) ? readObject(path) : QJsonObject(); }

    static QJsonObject readObject(const QString& path); // {} when missing or not an object
    // Replaces the file with the bytes once they are on disk (written, synced, renamed).
    static bool writeFile(const QString& path, const QByteArray& bytes);
    // Writes a new file and waits for the disk; on failure the file is removed.
    static bool writeSynced(const QString& path, const QByteArray& bytes);
    // Why the last failed write of this thread failed (an errno value), 0 when none did since the reset.
    static int lastWriteError();
    static void setLastWriteError(int error);
    // Whether the last failed write of this thread found the disk full.
    static bool outOfSpace();
    // A temporary name beside `path` for a file being written, of a form no identifier can take (it holds a
    // backslash); start-up removes such leftovers, and only them.
    static QString partPath(const QString& path);
    static bool writeObject(const QString& path, const QJsonObject& object);
    // Renames over an existing file or empty folder in one step.
    static bool replace(const QString& from, const QString& to);

    // A new file written piece by piece; the first failure's errno becomes lastWriteError().
    class NewFile {
    public:
        explicit NewFile(const QString& path); // created, or emptied
        ~NewFile();                            // closes it, and removes it unless finish() succeeded
        NewFile(const NewFile&) = delete;
        NewFile& operator=(const NewFile&) = delete;

        bool write(const char* data, qint64 size);
        // Waits for the disk and closes the file; false when any step failed.
        bool finish();

    private:
        QByteArray m_path;
        int m_fd = -1;
        bool m_finished = false;
    };
    // Swaps two folders in one step.
    static bool exchange(const QString& a, const QString& b);
    // Hard-links into `to` every file of `from` (and its subfolders) that `to` does not have.
    static bool linkMissing(const QString& from, const QString& to);
    static qint64 sizeOf(const QString& path); // a file, or a folder with everything in it
    static QString newId(const QString& prefix);
    static QString timestamp(); // now, RFC 3339 in UTC without fractions

private:
    QString m_root;
    QJsonObject m_state;
    bool m_viewsUnwritten = false;
    std::chrono::steady_clock::time_point m_stateWritten;
    std::unique_ptr<FlightIndex> m_index;
    struct FlightBytes {
        qint64 bytes = 0;
        timespec folderTime{}; // of the folder when it was measured
        size_t look = 0;       // what the folder's listing showed then (lookAt())
        std::chrono::steady_clock::time_point measured;
        std::chrono::steady_clock::time_point looked;
    };
    // The names, sizes and change times of a folder's entries and its subfolders', as one number.
    static size_t lookAt(const QString& dir);
    static size_t lookAt(int dirFd, size_t depth); // takes the descriptor
    mutable std::mutex m_bytesMutex;               // guards the two that follow
    mutable QHash<QString, FlightBytes> m_flightBytes;
    mutable QSet<QString> m_written; // flights to measure again
};
