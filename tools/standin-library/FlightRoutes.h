#pragma once

#include "LibraryFolder.h"
#include "Reply.h"
#include "TurnLock.h"

#include <QHash>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The flight side of the library: the index, the flights with their files, the upload protocol (files into
// a staging folder, the commit, the discard), hidden flights, sample flights and the clip pool.
class FlightRoutes {
public:
    explicit FlightRoutes(LibraryFolder& folder) : m_folder(folder) {}

    // The index of every flight, which reads only what is kept in memory: no lock is needed for it.
    static bool isIndex(const Route& route);
    // The answer, or nothing when the route is not one of these.
    std::optional<Answer> handle(const Route& route, const Request& request);
    // Writes an uploaded file as its body arrives, without holding `lock`, and takes `lock` only to put the whole
    // file into the flight's staging folder: 409 when the flight was committed or its staging discarded since the
    // upload began.
    Answer receiveFile(const QString& id, const QString& name, const ScriptedHttp::ScriptedServer::BodyReader& body,
                       TurnLock& lock);

private:
    Answer manifest() const;
    Answer library() const;
    Answer deleteFlight(const QString& id);
    Answer commit(const QString& id);
    Answer discardStaging(const QString& id);
    Answer hidden() const;
    Answer setHidden(const QString& id, const QByteArray& body);
    Answer samples() const;
    Answer removeSamples();
    Answer restoreSamples();
    Answer pool() const;
    QByteArray buildPool(const FlightIndex::Snapshot& index) const;
    Answer saveClips(const QString& id, const QByteArray& body);

    LibraryFolder& m_folder;
    // Bumped when a flight's staging folder is committed or discarded; changed under the library's lock held
    // whole.
    QHash<QString, quint64> m_stagingRounds;

    // The clip pool's answer, made once for as long as nothing it is made of changes: the index, and each flight's
    // clips file and folders (a still added or a clip picture). Every reader is handed the same bytes.
    struct PoolAnswer {
        std::shared_ptr<const FlightIndex::Snapshot> index;
        std::vector<qint64> stamps; // of the files it was made from, as poolStamps() gives them
        QByteArray body;
        std::chrono::steady_clock::time_point begun; // when its making began
        bool settled = false; // every file it was made from had settled: it may be used again while they stay so
    };
    std::vector<qint64> poolStamps(const FlightIndex::Snapshot& index) const;
    mutable std::mutex m_poolMutex; // one maker at a time: readers that come meanwhile wait and share its answer
    mutable std::optional<PoolAnswer> m_pool;
};
