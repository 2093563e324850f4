/*
 * Keeps secrets in a QMap keyed by account. read() and write() first wait m_delay on the event
 * loop when it is set, then apply the failure settings; item() and setItem() use the map directly.
 */
#include "MemorySecretStore.h"

#include "core/CancelToken.h"

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString account)
{
    if (m_delay.count() > 0)
        co_await sleepFor(m_delay);
    if (m_unavailable)
        throw SecretStoreError(QStringLiteral(u"Couldn’t read “%1”: no secret store is available.").arg(account));
    co_return item(account);
}

QCoro::Task<void> MemorySecretStore::write(QString account, std::optional<QString> secret)
{
    if (m_delay.count() > 0)
        co_await sleepFor(m_delay);
    // A refused account fails deletion too, since deleting is a write of an empty optional.
    if (m_unavailable || m_refusedWrites.contains(account))
        throw SecretStoreError(QStringLiteral(u"Couldn’t save “%1”: the secret store refused it.").arg(account));
    setItem(account, std::move(secret));
    co_return;
}

std::optional<QString> MemorySecretStore::item(const QString& account) const
{
    const auto it = m_items.find(account);
    if (it == m_items.end())
        return std::nullopt;
    return *it;
}

void MemorySecretStore::setItem(const QString& account, std::optional<QString> secret)
{
    if (secret)
        m_items.insert(account, *secret);
    else
        m_items.remove(account);
}
