/*
 * Shows a centred busy indicator in a stacked layout, starts a one-time flight lookup when the
 * widget is shown, and once the flight is found builds the player through the factory and switches
 * the stack to it.
 */
#include "app/MacDebugPlayerEntry.h"

#include "app/FlightLookup.h"
#include "kit/BusyIndicator.h"
#include "library/AppModel.h"

#include <QGridLayout>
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
    m_lookup = new FlightLookup(this);
    connect(m_lookup, &FlightLookup::found, this, &MacDebugPlayerEntry::showPlayer);
}

void MacDebugPlayerEntry::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // This runs on every show, but the lookup starts only once, so hiding and showing again
    // fetches nothing more.
    m_lookup->start(m_context.session.client(), m_flightId);
}

// A failed fetch or a missing flight leaves the spinner: this entry is for developers, who watch the server's log.
void MacDebugPlayerEntry::showPlayer(const Flight& flight)
{
    m_player = m_playerFactory(m_context, flight, m_context.session.client());
    m_stack->addWidget(m_player);
    m_stack->setCurrentWidget(m_player);
}
