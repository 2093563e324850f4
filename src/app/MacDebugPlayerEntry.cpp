#include "app/MacDebugPlayerEntry.h"

#include "app/AppLog.h"
#include "app/BusyIndicator.h"
#include "core/ErrorText.h"
#include "library/APIClient.h"
#include "library/AppModel.h"

#include <QGridLayout>
#include <QPointer>
#include <QStackedLayout>

MacDebugPlayerEntry::MacDebugPlayerEntry(const ScreenContext& context, FlightScreenFactory playerFactory,
                                         QString flightId, QWidget* parent)
    : QWidget(parent), m_context(context), m_playerFactory(std::move(playerFactory)), m_flightId(std::move(flightId))
{
    auto* waiting = new QWidget;
    auto* centre = new QGridLayout(waiting);
    centre->addWidget(new BusyIndicator, 0, 0, Qt::AlignCenter);
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(waiting);
}

MacDebugPlayerEntry::~MacDebugPlayerEntry()
{
    m_cancel.cancel();
}

void MacDebugPlayerEntry::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_load)
        m_load = load();
}

QCoro::Task<void> MacDebugPlayerEntry::load()
{
    QPointer<MacDebugPlayerEntry> self(this);
    const std::shared_ptr<const APIClient> client = m_context.session.client();
    const CancelToken cancel = m_cancel;
    const QString wanted = m_flightId;
    std::optional<Flight> flight;
    try {
        const Manifest manifest = co_await client->fetchManifest(cancel);
        for (const Flight& listed : manifest.flights) {
            if (listed.id == wanted) {
                flight = listed;
                break;
            }
        }
    } catch (const std::exception& e) {
        qCWarning(appLog).noquote() << "load failed:" << describe(e);
        // The spinner stays: this entry is for developers, who watch the server's log.
    }
    if (!self || !flight)
        co_return;
    m_player = m_playerFactory(m_context, *flight, m_context.session.client());
    m_stack->addWidget(m_player);
    m_stack->setCurrentWidget(m_player);
}
