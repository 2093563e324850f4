#include "theater/TheaterSession.h"

#include "library/APIClient.h"

#include <QPointer>

TheaterSession::TheaterSession(std::shared_ptr<const APIClient> client, QObject* parent)
    : QObject(parent), m_client(std::move(client))
{
}

void TheaterSession::load()
{
    if (m_started)
        return;
    m_started = true;
    m_tasks.add(run(m_cancel), m_cancel);
}

void TheaterSession::cancel()
{
    m_cancel.cancel();
}

QCoro::Task<void> TheaterSession::run(CancelToken cancel)
{
    QPointer<TheaterSession> self(this);
    const std::shared_ptr<const APIClient> client = m_client;
    std::optional<QNetworkCookie> cookie = co_await client->webSessionCookie(cancel);
    // Cancelling resumes the trade at once, possibly inside the theater's close: it must not build the page.
    if (!self || cancel.isCancelled())
        co_return;
    Q_EMIT self->loaded(cookie);
}
