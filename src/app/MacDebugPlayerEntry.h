#pragma once

#include "app/ScreenFactories.h"

#include <QWidget>

class FlightLookup;
class QStackedLayout;

// The developer entry to a flight's player: a spinner while the library index loads, then the player of the
// flight whose identifier equals `flightId` exactly. A failed fetch or an identifier that the library does not
// hold leaves the spinner; nothing is shown and nothing is retried.
class MacDebugPlayerEntry : public QWidget {
    Q_OBJECT
public:
    MacDebugPlayerEntry(const ScreenContext& context, FlightScreenFactory playerFactory, QString flightId,
                        QWidget* parent = nullptr);

    const QString& flightId() const { return m_flightId; }
    // The player once the flight was found, else none.
    QWidget* player() const { return m_player; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPlayer(const Flight& flight);

    ScreenContext m_context;
    FlightScreenFactory m_playerFactory;
    QString m_flightId;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_player = nullptr;
    FlightLookup* m_lookup = nullptr;
};
