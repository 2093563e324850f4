#pragma once

#include "core/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

class SerialLaneGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    // Opens once; later calls do nothing.
    void open()
    {
        if (m_open)
            return;
        m_open = true;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

// Lets pieces of asynchronous work run one at a time, in the order in which they asked for their turn.
// Used on one thread; waiting never blocks it.
class SerialLane {
public:
    // Holding a turn keeps the later ones waiting; the next one starts when it is destroyed or released.
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<SerialLaneGate> gate) : m_gate(std::move(gate)) {}
        Turn(Turn&& other) noexcept = default;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { release(); }

        void release();

    private:
        std::shared_ptr<SerialLaneGate> m_gate;
    };

    // Takes a place at the end of the lane at once and finishes when every earlier turn has ended. The
    // lane itself is only read before the first suspension, so it may go away while a turn waits.
    // Cancelling the token while the turn waits (or as it comes) throws CancelledError; the place then
    // passes on to the later turns as soon as the earlier ones have ended, so the order holds.
    QCoro::Task<Turn> next(CancelToken cancel = {});

    bool busy() const;

private:
    std::weak_ptr<SerialLaneGate> m_tail;
};
