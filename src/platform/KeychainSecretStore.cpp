/*
 * Reads, writes and deletes one keyring item per account through QtKeychain jobs: makeJob builds a
 * job for the store's service and the account, run starts it and waits for it to finish, and the
 * caller then checks its error. A missing entry reads as std::nullopt, and deleting one that is
 * absent is not an error. Any other job error throws SecretStoreError naming the account, with the
 * job's own text. Writing std::nullopt deletes the item.
 */
#include "platform/KeychainSecretStore.h"

#include "core/NetworkReply.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

template <typename Job> std::unique_ptr<Job, DeleteLater> makeJob(const QString& service, const QString& account)
{
    std::unique_ptr<Job, DeleteLater> job(new Job(service));
    // With auto-delete on, the job deletes itself once it finishes, and the error() and textData()
    // calls made after the wait would read a freed object.
    job->setAutoDelete(false); // the coroutine that waits for it owns it
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Starts the job and waits for its own completion signal; the job queues its work, so the signal cannot
// come before the wait is set up.
QCoro::Task<void> run(QKeychain::Job* job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString account)
{
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, account);
    co_await run(job.get());
    // EntryNotFound is the one error that is an answer: the account simply has no secret.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecretStoreError(
            QStringLiteral(u"Couldn’t read “%1” from the system keyring: %2").arg(account, job->errorString()));
    co_return job->textData();
}

QCoro::Task<void> KeychainSecretStore::write(QString account, std::optional<QString> secret)
{
    if (!secret) {
        const auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, account);
        co_await run(job.get());
        // Removing an item that is already gone counts as done, so clearing a secret twice
        // succeeds both times.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            throw SecretStoreError(
                QStringLiteral(u"Couldn’t remove “%1” from the system keyring: %2").arg(account, job->errorString()));
        co_return;
    }
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_service, account);
    job->setTextData(*secret);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecretStoreError(
            QStringLiteral(u"Couldn’t save “%1” in the system keyring: %2").arg(account, job->errorString()));
}
