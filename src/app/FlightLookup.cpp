/*
 * Fetches the library manifest once, in a coroutine held by the task set, and emits found for the
 * first listed flight whose identifier equals the requested one.
 */
#include "app/FlightLookup.h"

#include "app/AppLog.h"
#include "core/ErrorText.h"
#include "library/APIClient.h"

#include <QPointer>

FlightLookup::FlightLookup(QObject* parent) : QObject(parent) {}

void FlightLookup::start(std::shared_ptr<const APIClient> client, QString flightId)
{
    if (m_started)
        return;
    m_started = true;
    m_tasks.add(run(std::move(client), std::move(flightId), m_tasks.token()));
}

QCoro::Task<void> FlightLookup::run(std::shared_ptr<const APIClient> client, QString flightId, CancelToken cancel)
{
    // The fetch suspends; the guard tells whether the lookup was destroyed before it resumed, so
    // no signal is emitted from a deleted object.
    QPointer<FlightLookup> self(this);
    std::optional<Flight> flight;
    try {
        const Manifest manifest = co_await client->fetchManifest(cancel);
        for (const Flight& listed : manifest.flights) {
            if (listed.id == flightId) {
                flight = listed;
                break;
            }
        }
    } catch (const std::exception& e) {
        qCWarning(appLog).noquote() << "load failed:" << describe(e);
    }
    if (!self || !flight)
        co_return;
    Q_EMIT self->found(*flight);
}
