#pragma once

#include "app/ScreenFactories.h"
#include "core/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QStackedLayout;

// The developer entry to a flight's player: a spinner while the library index loads, then the player of the
// flight whose identifier equals `flightId` exactly. A failed fetch or an identifier that the library does not
// hold leaves the spinner; nothing is shown and nothing is retried.
class MacDebugPlayerEntry : public QWidget {
    Q_OBJECT
public:
    MacDebugPlayerEntry(const ScreenContext& context, FlightScreenFactory playerFactory, QString flightId,
                        QWidget* parent = nullptr);
    ~MacDebugPlayerEntry() override;

    const QString& flightId() const { return m_flightId; }
    // The player once the flight was found, else none.
    QWidget* player() const { return m_player; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();

    ScreenContext m_context;
    FlightScreenFactory m_playerFactory;
    QString m_flightId;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_player = nullptr;
    std::optional<QCoro::Task<void>> m_load;
    CancelToken m_cancel;
};
