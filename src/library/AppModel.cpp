#include "library/AppModel.h"

#include "core/Defaults.h"
#include "core/Error.h"
#include "core/ErrorText.h"
#include "core/SecretStore.h"
#include "core/Text.h"
#include "library/LibraryLog.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString baseKey = u"base"_s;
const QString userKey = u"user"_s;
const QString tokenAccount = u"token"_s;
const QString passAccount = u"pass"_s;

// At start-up an item the keyring cannot give counts as absent; the session then restores without it.
QCoro::Task<std::optional<QString>> readQuietly(SecretStore& secrets, QString account)
{
    try {
        std::optional<QString> secret = co_await secrets.read(std::move(account));
        co_return secret;
    } catch (const SecretStoreError&) {
    }
    co_return std::nullopt;
}

} // namespace

AppModel::AppModel(SecretStore& secrets, Defaults& defaults, const DevSwitches& switches, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_defaults(defaults), m_client(defaultClient())
{
    // The developer sign-in stands in for everything saved, which it leaves untouched.
    if (const auto& signIn = switches.signIn) {
        std::optional<QString> authorization;
        if (signIn->token)
            authorization = u"Bearer "_s + *signIn->token;
        else
            authorization = basicAuthorization(signIn->user, signIn->password);
        startSession(APIClient::make(signIn->base, std::move(authorization)));
        return;
    }
    if (m_defaults.contains(baseKey)) {
        m_restoring = true;
        m_tasks.add(restore(m_defaults.string(baseKey), m_tasks.overtake(intentKey)));
    }
}

AppModel::~AppModel() = default;

void AppModel::fetchReelCount()
{
    m_tasks.latest("reel count", [this](TaskSet::Latest ticket) { return countReels(m_client, std::move(ticket)); });
}

QCoro::Task<void> AppModel::countReels(std::shared_ptr<const APIClient> client, TaskSet::Latest ticket)
{
    qint64 count = 0;
    try {
        const QList<ProjectSummary> stories = co_await client->fetchProjects(ticket.token());
        count = stories.size();
    } catch (const std::exception& e) {
        if (ticket.current())
            qCWarning(libraryLog).noquote() << "fetchReelCount failed:" << describe(e);
        co_return;
    }
    // The newest question wins: an older answer may count stories since made or deleted.
    if (ticket.current())
        Q_EMIT reelCountFetched(count);
}

std::shared_ptr<const APIClient> AppModel::defaultClient()
{
    return APIClient::make(QStringLiteral(ALTIVARDEN_DEFAULT_BASE), std::nullopt);
}

std::optional<QString> AppModel::basicAuthorization(const QString& user, const QString& password)
{
    if (user.isEmpty())
        return std::nullopt;
    return u"Basic "_s + QString::fromLatin1((user + u':' + password).toUtf8().toBase64());
}

QCoro::Task<void> AppModel::restore(QString base, TaskSet::Latest intent)
{
    SecretStore& secrets = m_secrets;
    SerialLane::Turn turn = co_await m_secretLane.next();
    if (!intent.current())
        co_return;

    std::optional<QString> authorization;
    const std::optional<QString> token = co_await readQuietly(secrets, tokenAccount);
    if (!intent.current())
        co_return;
    if (token) {
        authorization = u"Bearer "_s + *token;
    } else {
        // The saved user name as it was stored, spaces and all.
        const QString user = m_defaults.string(userKey);
        if (!user.isEmpty()) {
            const std::optional<QString> pass = co_await readQuietly(secrets, passAccount);
            if (!intent.current())
                co_return;
            authorization = basicAuthorization(user, pass.value_or(QString()));
        }
    }
    turn.release();
    // Signed in first, so that the end of the restore never shows the signed-out screen for a moment.
    startSession(APIClient::make(base, std::move(authorization)));
    stopRestoring();
}

QCoro::Task<void> AppModel::signIn(QString base, QString token)
{
    QList<SecretChange> changes;
    changes.append(SecretChange{tokenAccount, token});
    changes.append(SecretChange{passAccount, std::nullopt});
    co_await signInWith(std::move(base), std::nullopt, u"Bearer "_s + token, std::move(changes));
}

QCoro::Task<void> AppModel::signIn(QString base, QString user, QString password)
{
    QList<SecretChange> changes;
    // Without a user name there is nothing to authenticate, so no password is kept.
    if (user.isEmpty())
        changes.append(SecretChange{passAccount, std::nullopt});
    else
        changes.append(SecretChange{passAccount, password});
    changes.append(SecretChange{tokenAccount, std::nullopt});
    std::optional<QString> authorization = basicAuthorization(user, password);
    co_await signInWith(std::move(base), std::move(user), std::move(authorization), std::move(changes));
}

QCoro::Task<void> AppModel::signInWith(QString base, std::optional<QString> user, std::optional<QString> authorization,
                                       QList<SecretChange> changes)
{
    const TaskSet::Latest intent = m_tasks.overtake(intentKey);
    stopRestoring();
    SecretStore& secrets = m_secrets;
    SerialLane::Turn turn = co_await m_secretLane.next();
    if (!intent.current())
        co_return;

    // The keyring is changed first and the settings only after it took everything, so that a refused
    // write leaves the saved session as it was. What was already changed is put back.
    QList<std::optional<QString>> previous;
    qsizetype applied = 0;
    std::optional<QString> failure;
    try {
        for (const SecretChange& change : changes) {
            std::optional<QString> before = co_await secrets.read(change.account);
            previous.append(std::move(before));
        }
        for (; applied < changes.size(); ++applied) {
            const SecretChange& change = changes.at(applied);
            co_await secrets.write(change.account, change.secret);
        }
    } catch (const SecretStoreError& e) {
        failure = e.message();
    }
    if (failure) {
        for (qsizetype i = applied - 1; i >= 0; --i) {
            try {
                co_await secrets.write(changes.at(i).account, previous.at(i));
            } catch (const SecretStoreError&) {
            }
        }
        throw SecretStoreError(
            QStringLiteral(u"Your credentials couldn’t be saved in the system keyring, so you weren’t signed in. "
                           u"Make sure a keyring service is running and unlocked, then try again.\n%1")
                .arg(*failure));
    }
    turn.release();
    // Overtaken while the keyring worked: the later sign-in or sign-out rewrites or removes these items.
    if (!intent.current())
        co_return;

    m_defaults.set(baseKey, base);
    if (user)
        m_defaults.set(userKey, *user);
    else
        m_defaults.remove(userKey);
    startSession(APIClient::make(base, std::move(authorization)));
}

void AppModel::signOut()
{
    // What is under way ends without effect, and nothing takes its place.
    m_tasks.overtake(intentKey);
    m_tasks.overtake(refreshKey);
    m_defaults.remove(baseKey);
    m_defaults.remove(userKey);
    endSession();
    // Nothing signed out may still send the old credentials.
    m_client = defaultClient();
    stopRestoring();
    m_accountId.reset();
    setLoggedIn(false);
    setPlan(std::nullopt);
    setEmail(std::nullopt);
    Q_EMIT accountChanged();
    // Runs to its end even when the session goes first.
    m_tasks.add(forgetSecrets());
}

QCoro::Task<void> AppModel::forgetSecrets()
{
    SecretStore& secrets = m_secrets;
    SerialLane::Turn turn = co_await m_secretLane.next();
    // Without the saved address nothing reads these items again, and the next sign-in replaces both, so a
    // keyring that refuses now is not worth an error.
    try {
        co_await secrets.remove(passAccount);
    } catch (const SecretStoreError&) {
    }
    try {
        co_await secrets.remove(tokenAccount);
    } catch (const SecretStoreError&) {
    }
}

void AppModel::startSession(std::shared_ptr<const APIClient> client)
{
    endSession();
    m_client = std::move(client);
    // Unknown until this session's details come.
    m_accountId.reset();
    setLoggedIn(true);
    startRefresh();
}

void AppModel::endSession()
{
    if (!m_loggedIn)
        return;
    // The reads first: nothing of the old session may leave while its windows close.
    m_client->endSession();
    Q_EMIT sessionEnded();
}

void AppModel::startRefresh()
{
    m_tasks.latest(refreshKey, [this](TaskSet::Latest ticket) { return refresh(m_client, std::move(ticket)); });
}

QCoro::Task<void> AppModel::refresh(std::shared_ptr<const APIClient> client, TaskSet::Latest ticket)
{
    std::optional<APIClient::Me> me;
    try {
        APIClient::Me answer = co_await client->fetchMe(ticket.token());
        me = std::move(answer);
    } catch (const CancelledError&) {
        co_return; // overtaken
    } catch (const std::exception& e) {
        qCWarning(libraryLog).noquote() << "refresh failed:" << describe(e);
        // Any failure shows the saved user name in place of the e-mail address.
    }
    // An answer for a session that has since been signed out or replaced is dropped.
    if (!ticket.current())
        co_return;
    if (me) {
        m_accountId = me->id;
        setPlan(me->plan);
        setEmail(me->email);
        Q_EMIT accountChanged();
        co_return;
    }
    setPlan(std::nullopt);
    std::optional<QString> fallback;
    if (m_defaults.contains(userKey)) {
        const QString trimmed = Text::trimSpacesAndTabs(m_defaults.string(userKey));
        if (!trimmed.isEmpty())
            fallback = trimmed;
    }
    setEmail(std::move(fallback));
    Q_EMIT accountChanged();
}

void AppModel::stopRestoring()
{
    if (!m_restoring)
        return;
    m_restoring = false;
    Q_EMIT restoringChanged(false);
}

void AppModel::setLoggedIn(bool value)
{
    m_loggedIn = value;
    Q_EMIT loggedInChanged(value);
}

void AppModel::setPlan(std::optional<QString> value)
{
    m_plan = std::move(value);
    Q_EMIT planChanged();
}

void AppModel::setEmail(std::optional<QString> value)
{
    m_email = std::move(value);
    Q_EMIT emailChanged();
}
