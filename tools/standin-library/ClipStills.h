#pragma once

#include "Reply.h"
#include "TurnLock.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <future>
#include <mutex>
#include <semaphore>

class LibraryFolder;

// The still the server makes of a clip at its start, "clipthumb_<clip id>_<N>.jpg" in the flight's folder, made
// from the proxy when first asked for. Each still is made once: requests that ask for it meanwhile wait for that
// one run of ffmpeg, and a still that cannot be made (a start past the video's end) is not tried again until the
// proxy changes. Few are made at once, and none holds the library: a write never waits behind them.
class ClipStills {
public:
    explicit ClipStills(LibraryFolder& folder) : m_folder(folder) {}

    // "clipthumb_<clip id>_<N>.jpg", N the start (in hundredths, as the client rounds a trim) in tenths of a
    // second, halves away from zero.
    static QString nameOf(const QString& clipId, double start);
    // Stills are made of clips that start within this many seconds.
    static constexpr double maxStart = 1e7;
    // Whether every still of a clip of this identifier has a name that the disk takes: a clip is only saved then.
    static bool fits(const QString& clipId);

    // Whether the route asks for a file of a flight that may be a still not made yet.
    static bool mayAsk(const Route& route);
    // Makes the still the route asks for when a clip of the flight has that name and it is not there yet; returns
    // once it is there or cannot be made. Takes `library` shared only to read the clips and to put the still in
    // place.
    void prepare(const Route& route, TurnLock& library);

    static constexpr int maxRunning = 4; // ffmpeg runs at once
    static constexpr int maxRemembered = 4096;

private:
    bool make(const QString& flightId, const QString& name, TurnLock& library);

    LibraryFolder& m_folder;
    std::counting_semaphore<maxRunning> m_running{maxRunning};
    std::mutex m_mutex;
    QHash<QString, std::shared_future<bool>> m_making; // by the still's key
    QSet<QString> m_failed;                            // keys of stills that cannot be made
};
