#pragma once

#include "core/SerialLane.h"
#include "library/APIClient.h"
#include "library/FlightRecords.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

// The player's copy of one flight's clip list and the lane through which it is read and saved. Reads and
// saves take turns in arrival order, so a reload waits for the saves asked for before it, and a change
// asked for meanwhile is made on the list the reload brought. Changes waiting for their turn are made
// and sent together by the first of them to get one: its save carries the newest list. Held by the model
// and by its save tasks, which finish when the model is gone. Used on the main thread.
class PlayerClipBook : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool done = false;
        bool refused = false; // the clips could not be read, so nothing was changed or sent
        bool changed = false; // false: the change found nothing to do and sent nothing
        bool saved = false;
        bool gone = false; // the server answered that it has no such flight
    };
    // Makes one change to the list; false when there was nothing to change.
    using Change = std::function<bool(PlayerClipBook& book)>;

    const QList<Clip>& clips() const { return m_clips; }
    // The list as the server holds it, as far as the book knows: as last read or saved.
    const QList<Clip>& savedClips() const { return m_saved; }
    QList<Clip>& mutableClips() { return m_clips; }
    bool isRead() const { return m_read; }
    SerialLane& lane() { return m_lane; }

    // An identifier "c<n>_<ms>" not used by any clip this book has held, from n = `first` upward.
    QString freshId(qsizetype first, double start);

    void setRead(QList<Clip> clips);
    void setUnread();
    void enqueue(Change change, std::shared_ptr<Outcome> outcome);

    // Run while holding a turn of lane(): reads the clips when they have not been read, makes every
    // waiting change and saves the list once.
    static QCoro::Task<void> settle(std::shared_ptr<PlayerClipBook> book, std::shared_ptr<const APIClient> client,
                                    QString flightId);

Q_SIGNALS:
    void changed();
    void savedChanged();

private:
    struct Waiting {
        Change change;
        std::shared_ptr<Outcome> outcome;
    };

    QList<Clip> m_clips;
    QList<Clip> m_saved;
    bool m_read = false;
    SerialLane m_lane;
    QList<Waiting> m_waiting;
    QSet<QString> m_usedIds;
};
