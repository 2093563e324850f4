#pragma once

#include "Reply.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// Sign-in without a password: the e-mailed link (requested, then polled until the pilot approves it) and the
// browser session that the web pages accept. Nothing here is kept across a restart: links and sessions are
// short-lived by nature.
//
// The stand-in sends no e-mail: it announces an approval page instead, whose address only the person at the
// server's console learns. Polling alone never approves a link.
class SignInDesk {
public:
    struct Setup {
        // The API token an approved link hands out; without one the server takes no e-mail sign-in at all.
        std::optional<QString> token;
        bool approveAtOnce = false; // tests: a link counts as approved at its first poll
        // Told the path of each new link's approval page ("/approve/<code>"), the e-mail and the device name.
        std::function<void(const QString& path, const QString& email, const QString& device)> announce;
    };

    // Sign-ins waiting for approval, in all and from one caller (a connection from this computer, else an address).
    static constexpr int maxPending = 200;
    static constexpr int maxPendingPerCaller = 4;

    explicit SignInDesk(Setup setup) : m_setup(std::move(setup)) {}

    // "api/auth/device/request" and "api/auth/device/poll", which need no Authorization, and the approval page.
    std::optional<Answer> handleDevice(const Route& route, const Request& request);
    // "api/auth/session": a fresh browser session for an authorized caller.
    Answer newSession();
    // Whether the request carries the cookie of a live session.
    bool hasSession(const Request& request) const;

    static bool isDeviceRoute(const Route& route);
    static const QString& cookieName();

private:
    struct Link {
        std::chrono::steady_clock::time_point expires;
        QString code; // the approval page's
        QString email;
        QString device;
        bool approved = false;
        bool polled = false;
        std::chrono::steady_clock::time_point requested;
        QString caller;
    };

    static QString callerOf(const Request& request);
    Answer request(const QJsonObject& sent, const QString& caller);
    Answer poll(const QJsonObject& sent);
    Answer approvalPage(const QString& code, bool approve);
    void dropExpired();

    Setup m_setup;
    QHash<QString, Link> m_links;                                     // by secret
    QHash<QString, std::chrono::steady_clock::time_point> m_sessions; // by cookie value
};
