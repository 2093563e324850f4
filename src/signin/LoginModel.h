#pragma once

#include "core/TaskSet.h"
#include "signin/DeviceLogin.h"

#include <QObject>
#include <QString>
#include <optional>

class AppModel;

// The sign-in screen's attempts: one by an e-mailed link, or one that hands a token or a user name and password
// to the session. Only the newest attempt reports; starting another or cancelling makes the old one stale, and
// an e-mail sign-in cancelled or outlived by its model never signs in. Widget-free; main thread only.
class LoginModel : public QObject {
    Q_OBJECT
public:
    // The session outlives the model.
    LoginModel(AppModel& app, DeviceLogin::Timing deviceTiming, QObject* parent = nullptr);

    // `base` as typed, trimmed; `email` trimmed.
    void startEmailSignIn(QString base, QString email);
    void startTokenSignIn(QString base, QString token);
    void startPasswordSignIn(QString base, QString user, QString password);
    // Ends the newest attempt; an e-mail sign-in stops waiting.
    void cancel();

Q_SIGNALS:
    // The newest attempt ended: signed in (no failure) or not, with the text to show.
    void finished(const std::optional<QString>& failure);

private:
    void startDirect(QCoro::Task<void> signIn);
    QCoro::Task<void> runEmail(quint64 attempt, QString base, QString email, CancelToken cancel);
    QCoro::Task<void> runDirect(quint64 attempt, QCoro::Task<void> signIn);

    AppModel& m_app;
    DeviceLogin::Timing m_deviceTiming;
    quint64 m_attempt = 0;
    CancelToken m_cancel;
    TaskSet m_tasks; // last, so it goes first, ending the e-mail wait: a link opened later signs nobody in
};
