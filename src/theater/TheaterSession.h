#pragma once

#include "core/TaskSet.h"

#include <QNetworkCookie>
#include <QObject>
#include <memory>
#include <optional>

class APIClient;

// The web-session cookie that signs the theater's page in, traded once for the client's token. After cancel(),
// or once the object is gone, the cookie never arrives. Widget-free; main thread only.
class TheaterSession : public QObject {
    Q_OBJECT
public:
    explicit TheaterSession(std::shared_ptr<const APIClient> client, QObject* parent = nullptr);

    // Starts the one trade; later calls do nothing.
    void load();
    void cancel();

Q_SIGNALS:
    // None when the client has no token or the trade failed.
    void loaded(const std::optional<QNetworkCookie>& cookie);

private:
    QCoro::Task<void> run(CancelToken cancel);

    std::shared_ptr<const APIClient> m_client;
    bool m_started = false;
    CancelToken m_cancel;
    TaskSet m_tasks; // last, so it goes first
};
