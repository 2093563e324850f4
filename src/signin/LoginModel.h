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
    // The server took the newest attempt's request for an e-mailed link: the link is on its way.
    void linkRequested();
    // The newest attempt ended: signed in (no failure) or not, with the text to show.
    void finished(const std::optional<QString>& failure);

private:
    void startDirect(QCoro::Task<void> signIn);
    QCoro::Task<void> runEmail(TaskSet::Latest ticket, QString base, QString email);
    QCoro::Task<void> runDirect(TaskSet::Latest ticket, QCoro::Task<void> signIn);

    AppModel& m_app;
    DeviceLogin::Timing m_deviceTiming;
    TaskSet m_tasks; // last, so it goes first, ending the e-mail wait: a link opened later signs nobody in
};
