#pragma once

#include "core/CancelToken.h"
#include "core/Error.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class APIClient;

// Sign-in by an e-mailed link: the server mails a link to the pilot, and the application asks every 2 s
// whether it was opened, until it hands out an API token. The requests go through a library client of their own
// made without an Authorization value, so they never carry a signed-in client's. Made and used on the main
// thread; copies share the client.
class DeviceLogin {
public:
    // What the sign-in screen shows when the device sign-in fails.
    class Failure : public Error {
    public:
        enum class Kind { server, unsupported, expired };

        static Failure server(int status);
        static Failure unsupported();
        static Failure expired();

        Kind kind() const { return m_kind; }
        // The HTTP status of `server`; 0 when no request could be made or the answer was not HTTP.
        int status() const { return m_status; }

    private:
        Failure(Kind kind, int status, QString message) : Error(std::move(message)), m_kind(kind), m_status(status) {}
        Kind m_kind;
        int m_status;
    };

    struct PollOutcome {
        enum class Kind { pending, signedIn, expired };
        Kind kind = Kind::pending;
        QString token; // with signedIn
    };

    static constexpr std::chrono::milliseconds defaultPollInterval{2000};
    static constexpr std::chrono::seconds waitLimit{960};
    static constexpr std::chrono::milliseconds requestTimeout{60'000};

    // The clock that the 960 s limit is measured on, the pause between polls and how it is slept; tests replace
    // them.
    struct Timing {
        std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
        std::chrono::milliseconds pollInterval = defaultPollInterval;
        std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancelToken)> sleep =
            [](std::chrono::milliseconds duration, CancelToken token) { return sleepFor(duration, std::move(token)); };
    };

    // `base` is the server address without a trailing "/".
    explicit DeviceLogin(QString base);
    DeviceLogin(QString base, Timing timing);

    const QString& base() const { return m_base; }

    // Asks the server to e-mail a sign-in link; returns the secret that the polls send. Fails with Failure
    // (an address that forms no URL, 404 or 405, any status but 200), TransportError, Json::DecodeError, or
    // CancelledError when the token was cancelled.
    QCoro::Task<QString> requestLink(QString email, CancelToken cancel = {}) const;
    // Polls until the link is opened and returns the token; none when `cancel` ended the wait. Fails with
    // Failure: `server` or `unsupported` from a poll, `expired` for a link the server gave up on or after 960 s.
    // Polls that fail to connect, time out or do not decode are ignored.
    QCoro::Task<std::optional<QString>> waitForToken(QString secret, CancelToken cancel = {}) const;
    // One poll; fails like requestLink.
    QCoro::Task<PollOutcome> poll(QString secret, CancelToken cancel = {}) const;

    // The computer's name as the server lists the signed-in device.
    static QString computerName();

private:
    QCoro::Task<QByteArray> post(QString path, QMap<QString, QString> body, CancelToken cancel) const;

    QString m_base;
    Timing m_timing;
    std::shared_ptr<const APIClient> m_client;
};
