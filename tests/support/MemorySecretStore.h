#pragma once

#include "core/SecretStore.h"

#include <QMap>
#include <QSet>
#include <chrono>

// A secret store in memory, for tests. It answers at once, and can be told to fail like a keyring that is
// missing or refuses some items.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString account) override;
    QCoro::Task<void> write(QString account, std::optional<QString> secret) override;

    // What is stored, without going through the failure rules.
    std::optional<QString> item(const QString& account) const;
    void setItem(const QString& account, std::optional<QString> secret);
    const QMap<QString, QString>& items() const { return m_items; }

    // Every read and write fails, as when no Secret Service runs.
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    // Writes and deletions of these accounts fail; reads still work.
    void setRefusedWrites(QSet<QString> accounts) { m_refusedWrites = std::move(accounts); }
    // Every answer waits this long on the event loop first, like a keyring over D-Bus; none by default.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }

private:
    QMap<QString, QString> m_items;
    bool m_unavailable = false;
    QSet<QString> m_refusedWrites;
    std::chrono::milliseconds m_delay{0};
};
