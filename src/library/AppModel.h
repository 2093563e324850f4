#pragma once

#include "core/CancelToken.h"
#include "core/DevSwitches.h"
#include "core/SerialLane.h"
#include "core/TaskSet.h"
#include "library/APIClient.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>

class Defaults;
class SecretStore;

// The session: whether the pilot is signed in, the account's plan and e-mail address, and the one client
// through which every library request goes. Used on the main thread. The secret store and the settings
// must outlive it.
//
// Restoring a saved session reads the keyring, which answers asynchronously: until it has, `restoring` is
// true and the session counts as signed out, so that no request goes out without its credentials.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY loggedInChanged)
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)

public:
    AppModel(SecretStore& secrets, Defaults& defaults, const DevSwitches& switches, QObject* parent = nullptr);
    ~AppModel() override;

    bool loggedIn() const { return m_loggedIn; }
    const std::optional<QString>& plan() const { return m_plan; }
    const std::optional<QString>& email() const { return m_email; }
    // The signed-in account's identifier on its server, from the account's details: none until they came,
    // when they could not be fetched, and while signed out. accountChanged follows each fetch's end.
    const std::optional<qint64>& accountId() const { return m_accountId; }
    bool restoring() const { return m_restoring; }
    // Whether the account's details (e-mail address, plan) are being fetched.
    bool refreshing() const { return m_tasks.running(refreshKey); }
    // Always a client; replaced at each sign-in and sign-out, each time followed by loggedInChanged.
    const std::shared_ptr<const APIClient>& client() const { return m_client; }

    // Saves the address and the token and signs in. Throws SecretStoreError when the keyring cannot keep
    // the token: then nothing was saved and the session is as it was. A sign-in overtaken by a later
    // sign-in or a sign-out before it finished ends without effect.
    QCoro::Task<void> signIn(QString base, QString token);
    // The same with a user name and password; an empty user name signs in without credentials.
    QCoro::Task<void> signIn(QString base, QString user, QString password);
    // Forgets the saved address and credentials and goes back to the default client at once; the keyring
    // items are removed in the background. The session ends first (see sessionEnded).
    void signOut();

    // Asks the library how many stories it holds; reelCountFetched brings the answer to the newest question, a
    // failure nothing.
    void fetchReelCount();

    // The client for the default library service, without credentials.
    static std::shared_ptr<const APIClient> defaultClient();
    // "Basic " and the base64 form of "user:password"; none for an empty user name.
    static std::optional<QString> basicAuthorization(const QString& user, const QString& password);

Q_SIGNALS:
    // The signed-in session has ended: signed out, or replaced by a sign-in to another. Its client's reads have ended
    // (APIClient::endSession), and every window and sheet that shows or acts on its library ends with it, now,
    // before loggedInChanged brings the sign-in screen.
    void sessionEnded();
    void loggedInChanged(bool loggedIn);
    void planChanged();
    void emailChanged();
    void accountChanged();
    void restoringChanged(bool restoring);
    void reelCountFetched(qint64 count);

private:
    struct SecretChange {
        QString account;
        std::optional<QString> secret;
    };

    // Every sign-in, sign-out and restore overtakes the one before: one that finds its ticket stale after waiting
    // has been overtaken. The account's details are fetched under their own key, overtaken with each session.
    static constexpr std::string_view intentKey = "sign-in";
    static constexpr std::string_view refreshKey = "account";

    QCoro::Task<void> restore(QString base, TaskSet::Latest intent);
    QCoro::Task<void> signInWith(QString base, std::optional<QString> user, std::optional<QString> authorization,
                                 QList<SecretChange> changes);
    QCoro::Task<void> forgetSecrets();
    QCoro::Task<void> countReels(std::shared_ptr<const APIClient> client, TaskSet::Latest ticket);
    QCoro::Task<void> refresh(std::shared_ptr<const APIClient> client, TaskSet::Latest ticket);
    void startSession(std::shared_ptr<const APIClient> client);
    void endSession();
    void startRefresh();
    void stopRestoring();
    void setLoggedIn(bool value);
    void setPlan(std::optional<QString> value);
    void setEmail(std::optional<QString> value);

    SecretStore& m_secrets;
    Defaults& m_defaults;

    bool m_loggedIn = false;
    std::optional<QString> m_plan;
    std::optional<QString> m_email;
    std::optional<qint64> m_accountId;
    bool m_restoring = false;
    std::shared_ptr<const APIClient> m_client;

    // Keyring work runs one piece at a time, so a sign-out's removals come after a sign-in's writes.
    SerialLane m_secretLane;

    TaskSet m_tasks; // last, so it goes first
};
