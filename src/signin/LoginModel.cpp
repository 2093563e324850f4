#include "signin/LoginModel.h"

#include "core/ErrorText.h"
#include "kit/VideoFailure.h"
#include "library/AppModel.h"
#include "library/LibraryFailure.h"
#include "library/TransportError.h"
#include "signin/SigninLog.h"

LoginModel::LoginModel(AppModel& app, DeviceLogin::Timing deviceTiming, QObject* parent)
    : QObject(parent), m_app(app), m_deviceTiming(std::move(deviceTiming))
{
}

void LoginModel::startEmailSignIn(QString base, QString email)
{
    m_tasks.latest("attempt", [&](TaskSet::Latest ticket) {
        return runEmail(std::move(ticket), std::move(base), std::move(email));
    });
}

void LoginModel::startTokenSignIn(QString base, QString token)
{
    startDirect(m_app.signIn(std::move(base), std::move(token)));
}

void LoginModel::startPasswordSignIn(QString base, QString user, QString password)
{
    startDirect(m_app.signIn(std::move(base), std::move(user), std::move(password)));
}

void LoginModel::cancel()
{
    m_tasks.overtake("attempt"); // an e-mail wait ends; no attempt takes the screen's place
}

void LoginModel::startDirect(QCoro::Task<void> signIn)
{
    // Saving credentials is not cancelled: the session keeps what it saved even when the screen goes; only the
    // answer is the newest attempt's.
    m_tasks.latest("attempt", [&](TaskSet::Latest ticket) { return runDirect(std::move(ticket), std::move(signIn)); });
}

QCoro::Task<void> LoginModel::runDirect(TaskSet::Latest ticket, QCoro::Task<void> signIn)
{
    std::optional<QString> failure;
    try {
        co_await std::move(signIn);
    } catch (const Error& e) {
        // The keyring refused the secret: nothing was saved and the session is as it was.
        failure = e.message();
    }
    if (!ticket.current())
        co_return;
    Q_EMIT finished(failure);
}

QCoro::Task<void> LoginModel::runEmail(TaskSet::Latest ticket, QString base, QString email)
{
    const CancelToken cancel = ticket.token();
    AppModel& app = m_app;
    // The device requests go to the address without its trailing "/"; the session gets it as typed.
    const QString server = base.endsWith(u'/') ? base.chopped(1) : base;
    const DeviceLogin login(server, m_deviceTiming);
    std::optional<QString> failure;
    std::optional<QString> token;
    try {
        const QString secret = co_await login.requestLink(email, cancel);
        if (!ticket.current())
            co_return;
        Q_EMIT linkRequested();
        token = co_await login.waitForToken(secret, cancel);
    } catch (const TransportError& e) {
        // Qt's own words name neither the server nor what to do; they are for the log.
        qCWarning(signinLog).noquote() << "the sign-in link request failed:" << e.message();
        failure = VideoFailure::reason(LibraryFailure::of(e), VideoFailure::Subject::list);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    // A cancelled or replaced attempt leaves the screen to the newer one, or to nobody.
    if (!ticket.current())
        co_return;
    if (token) {
        try {
            co_await app.signIn(base, *token);
        } catch (const Error& e) {
            failure = e.message();
        }
        if (!ticket.current())
            co_return;
    }
    Q_EMIT finished(failure);
}
