#include "signin/LoginModel.h"

#include "core/ErrorText.h"
#include "library/AppModel.h"

#include <QPointer>

LoginModel::LoginModel(AppModel& app, DeviceLogin::Timing deviceTiming, QObject* parent)
    : QObject(parent), m_app(app), m_deviceTiming(std::move(deviceTiming))
{
}

void LoginModel::startEmailSignIn(QString base, QString email)
{
    m_cancel.cancel();
    m_cancel = CancelToken();
    const quint64 attempt = ++m_attempt;
    m_tasks.add(runEmail(attempt, std::move(base), std::move(email), m_cancel), m_cancel);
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
    ++m_attempt;
    m_cancel.cancel();
}

void LoginModel::startDirect(QCoro::Task<void> signIn)
{
    const quint64 attempt = ++m_attempt;
    // Saving credentials is not cancelled: the session keeps what it saved even when the screen goes.
    m_tasks.add(runDirect(attempt, std::move(signIn)));
}

QCoro::Task<void> LoginModel::runDirect(quint64 attempt, QCoro::Task<void> signIn)
{
    QPointer<LoginModel> self(this);
    std::optional<QString> failure;
    try {
        co_await std::move(signIn);
    } catch (const Error& e) {
        // The keyring refused the secret: nothing was saved and the session is as it was.
        failure = e.message();
    }
    if (!self || self->m_attempt != attempt)
        co_return;
    Q_EMIT self->finished(failure);
}

QCoro::Task<void> LoginModel::runEmail(quint64 attempt, QString base, QString email, CancelToken cancel)
{
    QPointer<LoginModel> self(this);
    AppModel& app = m_app;
    // The device requests go to the address without its trailing "/"; the session gets it as typed.
    const QString server = base.endsWith(u'/') ? base.chopped(1) : base;
    const DeviceLogin login(server, m_deviceTiming);
    std::optional<QString> failure;
    std::optional<QString> token;
    try {
        const QString secret = co_await login.requestLink(email, cancel);
        token = co_await login.waitForToken(secret, cancel);
    } catch (const std::exception& e) {
        failure = describe(e);
    }
    // A cancelled or replaced attempt leaves the screen to the newer one, or to nobody.
    if (!self || self->m_attempt != attempt || cancel.isCancelled())
        co_return;
    if (token) {
        try {
            co_await app.signIn(base, *token);
        } catch (const Error& e) {
            failure = e.message();
        }
        if (!self || self->m_attempt != attempt)
            co_return;
    }
    Q_EMIT self->finished(failure);
}
