#pragma once

#include "Reply.h"

#include <QHash>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

// Sign-in without a password: the e-mailed link (requested, then polled until the pilot approves it) and the
// browser session that the web pages accept. Nothing here is kept across a restart: links and sessions are
// short-lived by nature.
//
// The stand-in sends no e-mail: it announces an approval page instead, whose address only the person at the
// server's console learns. Polling alone never approves a link.
//
// A link waiting for approval holds no place on the server: the requester's secret and the approval page's code
// each carry the link's identity and issue time, signed with a key of this run, so that any number of anonymous
// requests can never keep a person from approving their own sign-in. Only approvals, which a person makes, are
// kept until their link is used or expires.
class SignInDesk {
public:
    // A new link's approval page ("/approve/<code>"), who asked for it, and the client it came from (clientOf()).
    struct Announcement {
        QString path;
        QString email;
        QString device;
        QString caller;  // clientOf() the request
        QString address; // the address it came from
    };

    struct Setup {
        // The API token an approved link hands out; without one the server takes no e-mail sign-in at all.
        std::optional<QString> token;
        bool approveAtOnce = false; // tests: a link counts as approved at its first poll
        // Told of each new link; called with the library held, so it must not wait for anything.
        std::function<void(const Announcement&)> announce;
    };

    // Who asked for the most recent links, shown on their approval pages; older ones show no e-mail.
    static constexpr int maxShown = 1024;

    explicit SignInDesk(Setup setup);

    // "api/auth/device/request" and "api/auth/device/poll", which need no Authorization, and the approval page.
    std::optional<Answer> handleDevice(const Route& route, const Request& request);
    // "api/auth/session": a fresh browser session for an authorized caller.
    Answer newSession();
    // Whether the request carries the cookie of a live session.
    bool hasSession(const Request& request) const;

    static bool isDeviceRoute(const Route& route);
    static const QString& cookieName();

private:
    struct Asker {
        QString email;
        QString device;
    };
    struct Approval {
        std::chrono::steady_clock::time_point expires;
        bool used = false;
    };

    Answer request(const QJsonObject& sent, const QString& caller, const QString& address);
    Answer poll(const QJsonObject& sent);
    Answer approvalPage(const QString& code, bool approve);
    void dropExpired();
    // "<link>.<signature>" for the purpose ("poll" for the requester, "approve" for the page).
    QString signedFor(const char* purpose, const QString& link) const;
    // The link of a signed text of that purpose that has not expired.
    std::optional<QString> linkOf(const char* purpose, const QString& text) const;
    std::chrono::steady_clock::time_point expiryOf(const QString& link) const;

    Setup m_setup;
    QByteArray m_key;
    std::chrono::steady_clock::time_point m_started;
    QHash<QString, Approval> m_approved;                              // by link
    QHash<QString, Asker> m_shown;                                    // by link
    std::deque<QString> m_shownOrder;                                 // of m_shown, oldest first
    QHash<QString, std::chrono::steady_clock::time_point> m_sessions; // by cookie value
};
