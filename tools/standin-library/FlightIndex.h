#pragma once

#include "library/Flight.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>

// The committed flights as the index shows them, kept in memory: many clients read the index all the time, and a
// long flight's record is megabytes long. A read takes no lock that a writer holds while it waits for the disk:
// it looks at the folders' change times, and only a folder that changed since the last look is read again. The
// server's own writes mark the index as changed at once; the change times catch what others put into the folder.
// One reader at a time reads the folders again; readers that find the index changed meanwhile wait for it and take
// what it read, so that a burst on a fresh server reads every record once, not once per reader.
class FlightIndex {
public:
    struct Entry {
        Flight flight;
        QJsonObject meta; // the flight.json's "meta" object
        // What the entry was made from.
        timespec folderTime{};
        timespec recordTime{};
        qint64 recordSize = -1;
        quint64 recordInode = 0;
        bool p480 = false;
    };

    struct Snapshot {
        QList<Entry> flights;           // newest first
        QHash<QString, qsizetype> byId; // the place in `flights`
        QByteArray manifest;            // the encoded index answer
        QStringList ids;
        timespec folderTime{};                       // of flights/
        timespec taken{};                            // the wall-clock time the folders were looked at
        std::chrono::steady_clock::time_point begun; // when that look began
        quint64 generation = 0;
    };

    // `inside` tells whether a path, its links followed, lies inside the library: a record that leads out of it is
    // none.
    FlightIndex(QString flightsDir, std::function<bool(const QString&)> inside);

    // The index as the folder holds it now.
    std::shared_ptr<const Snapshot> current() const;
    // The server changed a flight or the set of flights.
    void invalidate() { ++m_generation; }

    // A flight's index entry from its record.
    static Flight flightOf(const QString& id, const QJsonObject& meta, bool p480);

private:
    std::shared_ptr<const Snapshot> refresh(const std::shared_ptr<const Snapshot>& old, quint64 generation) const;
    bool stillValid(const Snapshot& snapshot) const;

    QString m_dir;
    std::function<bool(const QString&)> m_inside;
    std::atomic<quint64> m_generation{1};
    mutable std::atomic<std::shared_ptr<const Snapshot>> m_current;
    mutable std::mutex m_refreshing; // held by the one reader that reads the folders again
};
