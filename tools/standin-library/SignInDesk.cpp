#include "SignInDesk.h"

#include "LibraryFolder.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

constexpr auto linkLifetime = std::chrono::minutes(15);
constexpr int sessionSeconds = 3600;

QString randomToken()
{
    return LibraryFolder::newId(QString()) + LibraryFolder::newId(QString()) + LibraryFolder::newId(QString());
}

} // namespace

const QString& SignInDesk::cookieName()
{
    static const QString name = u"altivarden_session"_s;
    return name;
}

std::optional<Answer> SignInDesk::handleDevice(const Route& route, const Request& request)
{
    const bool requesting = route.is("POST", {"api", "auth", "device", "request"});
    const bool polling = route.is("POST", {"api", "auth", "device", "poll"});
    if (!requesting && !polling)
        return std::nullopt;
    if (!m_setup.token)
        return Reply::error(404, u"This library signs in with a user name and password."_s);

    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    const auto now = std::chrono::steady_clock::now();
    if (requesting) {
        if (!sent.value("email"_L1).isString() || sent.value("email"_L1).toString().trimmed().isEmpty())
            return Reply::error(400, u"An e-mail address is needed."_s);
        const QString secret = randomToken();
        m_links.insert(secret, Link{0, now + linkLifetime});
        return Reply::json({{"secret"_L1, secret}});
    }

    const QString secret = sent.value("secret"_L1).toString();
    const auto link = m_links.find(secret);
    if (link == m_links.end() || link->expires < now) {
        m_links.remove(secret);
        return Reply::json({{"status"_L1, u"expired"_s}});
    }
    ++link->polls;
    if (!m_setup.approveAtOnce && link->polls < m_setup.pollsBeforeApproval)
        return Reply::json({{"status"_L1, u"pending"_s}});
    m_links.erase(link);
    return Reply::json({{"status"_L1, u"ok"_s}, {"token"_L1, *m_setup.token}});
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
