#include "core/SerialLane.h"

#include "core/Error.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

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
        const std::shared_ptr<SerialLaneGate> gate = std::move(m_gate);
        gate->open();
    }
}

QCoro::Task<SerialLane::Turn> SerialLane::next(CancelToken cancel)
{
    const std::shared_ptr<SerialLaneGate> previous = m_tail.lock();
    auto mine = std::make_shared<SerialLaneGate>();
    m_tail = mine;
    if (!previous || previous->isOpen())
        co_return Turn(std::move(mine));

    // Woken by the previous turn's end or by the token, whichever comes first. The wake's queued signal
    // resumes this wait; holding the previous gate keeps its signal deliverable.
    SerialLaneGate wake;
    QObject::connect(previous.get(), &SerialLaneGate::opened, &wake, &SerialLaneGate::open);
    const QPointer<SerialLaneGate> guard(&wake);
    CancelScope scope(cancel, [guard] {
        // cancel() may come from another thread: open the wake on its own.
        QMetaObject::invokeMethod(
            guard.data(),
            [guard] {
                if (guard)
                    guard->open();
            },
            Qt::QueuedConnection);
    });
    co_await qCoro(&wake, &SerialLaneGate::opened);

    if (cancel.isCancelled()) {
        if (previous->isOpen())
            mine->open();
        else
            QObject::connect(previous.get(), &SerialLaneGate::opened, mine.get(), [mine] { mine->open(); });
        throw CancelledError();
    }
    co_return Turn(std::move(mine));
}

bool SerialLane::busy() const
{
    const std::shared_ptr<SerialLaneGate> tail = m_tail.lock();
    return tail && !tail->isOpen();
}
