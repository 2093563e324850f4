#pragma once

#include "core/SecretStore.h"

// The system keyring through QtKeychain: the Secret Service (libsecret) on a Linux desktop. Items are
// generic passwords of one service, one per account. Secrets are never written anywhere else: QtKeychain's
// plaintext fallback stays off, so a keyring that is missing or locked is an error.
class KeychainSecretStore final : public SecretStore {
public:
    static constexpr const char* defaultService = "Altivarden";

    explicit KeychainSecretStore(QString service = QString::fromLatin1(defaultService));

    QCoro::Task<std::optional<QString>> read(QString account) override;
    QCoro::Task<void> write(QString account, std::optional<QString> secret) override;

    const QString& service() const { return m_service; }

private:
    QString m_service;
};
