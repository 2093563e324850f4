#include "SignInDesk.h"

#include "LibraryFolder.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

constexpr auto linkLifetime = std::chrono::minutes(15);
// The application polls a link every few seconds from the start; one never polled was asked for by someone who
// is not waiting for it, and should not hold one of the few places for long.
constexpr auto unpolledLifetime = std::chrono::seconds(60);
constexpr int sessionSeconds = 3600;

QString randomToken()
{
    return LibraryFolder::newId(QString()) + LibraryFolder::newId(QString()) + LibraryFolder::newId(QString());
}

// Text a requester sent, fit for the console and the page: no control characters, at most `length` long.
QString plain(const QString& text, qsizetype length)
{
    QString out;
    for (const QChar c : text.left(length))
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out.append(c);
    return out;
}

QString page(const QString& body)
{
    return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign-in</title></head>"
           u"<body style=\"font: 15px/1.5 sans-serif; padding: 24px\">%1</body></html>\n"_s.arg(body);
}

} // namespace

const QString& SignInDesk::cookieName()
{
    static const QString name = u"altivarden_session"_s;
    return name;
}

bool SignInDesk::isDeviceRoute(const Route& route)
{
    return route.is("POST", {"api", "auth", "device", "request"}) ||
           route.is("POST", {"api", "auth", "device", "poll"}) || route.is("GET", {"approve", "*"}) ||
           route.is("POST", {"approve", "*"});
}

std::optional<Answer> SignInDesk::handleDevice(const Route& route, const Request& request)
{
    if (!isDeviceRoute(route))
        return std::nullopt;
    if (!m_setup.token)
        return Reply::error(404, u"This library signs in with a user name and password."_s);
    dropExpired();
    if (route.segments.first() == u"approve")
        return approvalPage(route.segments.at(1), route.method == u"POST");
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    return route.segments.last() == u"request" ? this->request(sent, callerOf(request)) : poll(sent);
}

QString SignInDesk::callerOf(const Request& request)
{
    // Every program on this computer shares the loopback address, so there a connection is a caller.
    const bool local = request.peer.startsWith(u"127."_s) || request.peer == u"::1" || request.peer.isEmpty();
    return local ? u"connection %1"_s.arg(request.connection) : request.peer;
}

void SignInDesk::dropExpired()
{
    const auto now = std::chrono::steady_clock::now();
    m_links.removeIf([now](const QHash<QString, Link>::iterator it) {
        return it->expires < now || (!it->polled && it->requested + unpolledLifetime < now);
    });
}

Answer SignInDesk::request(const QJsonObject& sent, const QString& caller)
{
    const QString email = plain(sent.value("email"_L1).toString().trimmed(), 200);
    if (email.isEmpty())
        return Reply::error(400, u"An e-mail address is needed."_s);
    // An approved link only waits for its last poll: it holds no place.
    int waiting = 0;
    int fromCaller = 0;
    for (const Link& link : std::as_const(m_links)) {
        if (link.approved)
            continue;
        ++waiting;
        fromCaller += link.caller == caller;
    }
    if (waiting >= maxPending || fromCaller >= maxPendingPerCaller)
        return Reply::error(429, u"Too many sign-ins are waiting for approval; try again later."_s);
    const QString secret = randomToken();
    const QString code = randomToken();
    const QString device = plain(sent.value("name"_L1).toString(), 100);
    const auto now = std::chrono::steady_clock::now();
    m_links.insert(secret, Link{now + linkLifetime, code, email, device, false, false, now, caller});
    if (m_setup.announce)
        m_setup.announce(u"/approve/"_s + code, email, device);
    return Reply::json({{"secret"_L1, secret}});
}

Answer SignInDesk::poll(const QJsonObject& sent)
{
    const auto link = m_links.find(sent.value("secret"_L1).toString());
    if (link == m_links.end())
        return Reply::json({{"status"_L1, u"expired"_s}});
    link->polled = true;
    if (!link->approved && !m_setup.approveAtOnce)
        return Reply::json({{"status"_L1, u"pending"_s}});
    m_links.erase(link);
    return Reply::json({{"status"_L1, u"ok"_s}, {"token"_L1, *m_setup.token}});
}

Answer SignInDesk::approvalPage(const QString& code, bool approve)
{
    auto link = m_links.begin();
    while (link != m_links.end() && link->code != code)
        ++link;
    if (link == m_links.end())
        return Reply::html(page(u"<h1>This sign-in link no longer works</h1>"_s), 404);
    const QString who = Reply::escaped(link->email) +
                        (link->device.isEmpty() ? QString() : u" on “%1”"_s.arg(Reply::escaped(link->device)));
    if (approve) {
        link->approved = true;
        return Reply::html(page(u"<h1>Signed in</h1><p>%1 is signed in to this library.</p>"_s.arg(who)));
    }
    // Opening the page does not approve: a link preview must not sign anyone in.
    return Reply::html(page(u"<h1>Sign in %1?</h1><form method=\"post\"><button type=\"submit\">Approve</button>"
                            u"</form>"_s.arg(who)));
}

Answer SignInDesk::newSession()
{
    const QString value = randomToken();
    m_sessions.insert(value, std::chrono::steady_clock::now() + std::chrono::seconds(sessionSeconds));
    return Reply::json({{"cookie"_L1, cookieName()}, {"token"_L1, value}, {"maxAge"_L1, sessionSeconds}});
}

bool SignInDesk::hasSession(const Request& request) const
{
    const auto now = std::chrono::steady_clock::now();
    for (const QString& part : request.header(u"cookie"_s).split(u';')) {
        const QString pair = part.trimmed();
        const qsizetype eq = pair.indexOf(u'=');
        if (eq <= 0 || pair.left(eq) != cookieName())
            continue;
        const auto session = m_sessions.constFind(pair.mid(eq + 1));
        if (session != m_sessions.cend() && *session > now)
            return true;
    }
    return false;
}
