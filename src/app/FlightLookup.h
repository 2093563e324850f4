#pragma once

#include "core/TaskSet.h"
#include "library/Flight.h"

#include <QObject>
#include <QString>
#include <memory>

class APIClient;

// Finds one flight in the library index by its identifier, compared exactly. A failed fetch or an identifier
// that the index does not hold ends without `found`; nothing is retried. Widget-free; main thread only.
class FlightLookup : public QObject {
    Q_OBJECT
public:
    explicit FlightLookup(QObject* parent = nullptr);

    // Starts the one lookup; later calls do nothing.
    void start(std::shared_ptr<const APIClient> client, QString flightId);

Q_SIGNALS:
    void found(const Flight& flight);

private:
    QCoro::Task<void> run(std::shared_ptr<const APIClient> client, QString flightId, CancelToken cancel);

    bool m_started = false;
    TaskSet m_tasks; // last, so it goes first
};
