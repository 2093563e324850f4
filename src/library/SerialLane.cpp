/*
 * Serialises callers in call order: next() makes each caller's gate the lane's tail and waits
 * until the previous tail opens; the returned Turn opens its own gate when released, freeing the
 * next caller.
 */
#include "library/SerialLane.h"

#include <QCoro/QCoroSignal>

SerialLane::Turn& SerialLane::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_gate = std::move(other.m_gate);
    }
    return *this;
}

void SerialLane::Turn::release()
{
    if (m_gate) {
        // Moved out before opening, so a second release finds nothing to open.
        const std::shared_ptr<SerialLaneGate> gate = std::move(m_gate);
        gate->open();
    }
}

QCoro::Task<SerialLane::Turn> SerialLane::next()
{
    const std::shared_ptr<SerialLaneGate> previous = m_tail.lock();
    auto mine = std::make_shared<SerialLaneGate>();
    m_tail = mine;
    // The previous gate's queued signal resumes this wait; holding the gate keeps that signal deliverable.
    if (previous && !previous->isOpen())
        co_await qCoro(previous.get(), &SerialLaneGate::opened);
    co_return Turn(std::move(mine));
}

bool SerialLane::busy() const
{
    const std::shared_ptr<SerialLaneGate> tail = m_tail.lock();
    return tail && !tail->isOpen();
}
