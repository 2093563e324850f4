#pragma once

#include "Reply.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <optional>

// Sign-in without a password: the e-mailed link (requested, then polled until the pilot "opens" it) and the
// browser session that the web pages accept. Nothing here is kept across a restart: links and sessions are
// short-lived by nature.
class SignInDesk {
public:
    struct Setup {
        // The API token a confirmed link hands out; without one the server takes no e-mail sign-in at all.
        std::optional<QString> token;
        int pollsBeforeApproval = 3; // a link counts as opened at this poll
        bool approveAtOnce = false;  // ... or at the first one
    };

    explicit SignInDesk(Setup setup) : m_setup(std::move(setup)) {}

    // "api/auth/device/request" and "api/auth/device/poll", which need no Authorization.
    std::optional<Answer> handleDevice(const Route& route, const Request& request);
    // "api/auth/session": a fresh browser session for an authorized caller.
    Answer newSession();
    // Whether the request carries the cookie of a live session.
    bool hasSession(const Request& request) const;

    static const QString& cookieName();

private:
    struct Link {
        int polls = 0;
        std::chrono::steady_clock::time_point expires;
    };

    Setup m_setup;
    QHash<QString, Link> m_links;                                     // by secret
    QHash<QString, std::chrono::steady_clock::time_point> m_sessions; // by cookie value
};
