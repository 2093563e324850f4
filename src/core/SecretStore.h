#pragma once

#include "core/Error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The secret store refused or could not be reached: no Secret Service running, a locked keyring, a denied
// prompt. The message says which item and why.
class SecretStoreError : public Error {
public:
    using Error::Error;
};

// Where the session keeps its secrets ("token", "pass"), one text per account. Asynchronous, since the
// system keyring answers over D-Bus; used on the main thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret kept under `account`, or none when there is no such item. Throws SecretStoreError when
    // the store cannot answer.
    virtual QCoro::Task<std::optional<QString>> read(QString account) = 0;
    // Stores `secret` under `account`, replacing an older one; none deletes the item, and deleting an item
    // that does not exist succeeds. Throws SecretStoreError when the store refuses; then nothing changed.
    virtual QCoro::Task<void> write(QString account, std::optional<QString> secret) = 0;

    QCoro::Task<void> remove(QString account) { return write(std::move(account), std::nullopt); }
};
