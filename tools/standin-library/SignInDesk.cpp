/*
 * Issues password-free sign-in links and browser sessions, keeping no state for a link until a
 * person approves it. A link is "<seconds since start, hex>-<random>", and it goes out signed
 * twice with a key made at startup: once for polling, handed to the requester, and once for the
 * approval page, announced to the console. The approval page's POST records an approval in
 * m_approved. The next poll that finds it hands out the token once and marks it used. Sessions are
 * random cookie values with an expiry, looked up in m_sessions.
 */
#include "SignInDesk.h"

#include "LibraryFolder.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace {

// Measured from the issue time written into the link itself, so expiry needs no stored record.
constexpr auto linkLifetime = std::chrono::minutes(15);
constexpr int sessionSeconds = 3600;
// 32 hex digits keep 128 of the MAC's 256 bits; linkOf refuses text whose part after the last dot
// is not exactly this long.
constexpr qsizetype signatureLength = 32; // hex digits of the HMAC kept

QString randomToken()
{
    return LibraryFolder::newId(QString()) + LibraryFolder::newId(QString()) + LibraryFolder::newId(QString());
}

// Text a requester sent, fit for the console and the page: no control characters, at most `length` long.
QString plain(const QString& text, qsizetype length)
{
    // The text is cut before it is filtered, so the result can be shorter than `length`: "a\tb"
    // with length 2 becomes "a\t", then "a".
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

// Compares in a time that does not tell how much of a signature was right.
bool sameText(const QString& a, const QString& b)
{
    // The loop ORs every character's difference and never stops early, so the time taken does not
    // depend on where the texts first differ.
    if (a.size() != b.size())
        return false;
    char16_t differ = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differ |= a.at(i).unicode() ^ b.at(i).unicode();
    return differ == 0;
}

} // namespace

SignInDesk::SignInDesk(Setup setup) : m_setup(std::move(setup)), m_started(std::chrono::steady_clock::now())
{
    // 32 bytes are eight quint32 words, filled from the system generator; links signed in an
    // earlier run fail against a new key.
    m_key.resize(32);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(m_key.data()),
                                         reinterpret_cast<quint32*>(m_key.data() + m_key.size()));
}

QString SignInDesk::signedFor(const char* purpose, const QString& link) const
{
    // The purpose and a newline are hashed ahead of the link, so a poll secret never passes as an
    // approval code for the same link, nor the other way round.
    const QByteArray mac =
        QMessageAuthenticationCode::hash(QByteArray(purpose) + '\n' + link.toUtf8(), m_key, QCryptographicHash::Sha256);
    return link + u'.' + QString::fromLatin1(mac.toHex().left(signatureLength));
}

std::optional<QString> SignInDesk::linkOf(const char* purpose, const QString& text) const
{
    const qsizetype dot = text.lastIndexOf(u'.');
    // A dot at 0 would leave an empty link; the signature's hex digits hold no dot, so the last
    // dot is where the signature starts.
    if (dot <= 0 || text.size() - dot - 1 != signatureLength)
        return std::nullopt;
    const QString link = text.left(dot);
    // The signature is recomputed and compared over the whole text; a link whose issue time does
    // not parse gets the default time point, which is already past, so it counts as expired.
    if (!sameText(signedFor(purpose, link), text) || expiryOf(link) < std::chrono::steady_clock::now())
        return std::nullopt;
    return link;
}

std::chrono::steady_clock::time_point SignInDesk::expiryOf(const QString& link) const
{
    // A link is "<seconds since the start, hex>-<random>".
    bool ok = false;
    // For "1a-…" this reads 26, so the link expires 26 s plus 15 minutes after the desk was made.
    const qint64 issued = link.section(u'-', 0, 0).toLongLong(&ok, 16);
    return ok ? m_started + std::chrono::seconds(issued) + linkLifetime : std::chrono::steady_clock::time_point();
}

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
    // Approvals past their link's expiry are dropped on every device request, which bounds
    // m_approved by the approvals of the last 15 minutes.
    dropExpired();
    if (route.segments.first() == u"approve")
        return approvalPage(route.segments.at(1), route.method == u"POST");
    // A body that is not a JSON object becomes an empty object: a request then gets 400 for its
    // missing e-mail, and a poll gets "expired".
    const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
    return route.segments.last() == u"request" ? this->request(sent, clientOf(request), request.peer) : poll(sent);
}

void SignInDesk::dropExpired()
{
    const auto now = std::chrono::steady_clock::now();
    m_approved.removeIf([now](const QHash<QString, Approval>::iterator it) { return it->expires < now; });
}

Answer SignInDesk::request(const QJsonObject& sent, const QString& caller, const QString& address)
{
    const QString email = plain(sent.value("email"_L1).toString().trimmed(), 200);
    if (email.isEmpty())
        return Reply::error(400, u"An e-mail address is needed."_s);
    const QString device = plain(sent.value("name"_L1).toString(), 100);
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started);
    const QString link = QString::number(age.count(), 16) + u'-' + randomToken();
    // The oldest link's asker is forgotten first; its page then shows "this device", but it can
    // still be approved.
    if (m_shownOrder.size() >= size_t(maxShown)) {
        m_shown.remove(m_shownOrder.front());
        m_shownOrder.pop_front();
    }
    m_shown.insert(link, Asker{email, device});
    m_shownOrder.push_back(link);
    if (m_setup.announce)
        m_setup.announce({u"/approve/"_s + signedFor("approve", link), email, device, caller, address});
    return Reply::json({{"secret"_L1, signedFor("poll", link)}});
}

Answer SignInDesk::poll(const QJsonObject& sent)
{
    const auto link = linkOf("poll", sent.value("secret"_L1).toString());
    if (!link)
        return Reply::json({{"status"_L1, u"expired"_s}});
    auto approval = m_approved.find(*link);
    if (approval == m_approved.end() && m_setup.approveAtOnce)
        approval = m_approved.insert(*link, Approval{expiryOf(*link), false});
    if (approval == m_approved.end())
        return Reply::json({{"status"_L1, u"pending"_s}});
    // A used approval stays until its link expires, so later polls answer "expired" and not
    // "pending".
    if (approval->used)
        return Reply::json({{"status"_L1, u"expired"_s}}); // a link is used once
    approval->used = true;
    return Reply::json({{"status"_L1, u"ok"_s}, {"token"_L1, *m_setup.token}});
}

Answer SignInDesk::approvalPage(const QString& code, bool approve)
{
    const auto link = linkOf("approve", code);
    // value() on a link not approved yet gives a default Approval, whose used is false.
    if (!link || m_approved.value(*link).used)
        return Reply::html(page(u"<h1>This sign-in link no longer works</h1>"_s), 404);
    const auto shown = m_shown.constFind(*link);
    QString who = u"this device"_s;
    if (shown != m_shown.cend())
        who = Reply::escaped(shown->email) +
              (shown->device.isEmpty() ? QString() : u" on “%1”"_s.arg(Reply::escaped(shown->device)));
    if (approve) {
        m_approved.insert(*link, Approval{expiryOf(*link), false});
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
        // A pair with no name, or with another cookie's name, is skipped; each cookie of this name
        // is looked up, and any live one passes.
        if (eq <= 0 || pair.left(eq) != cookieName())
            continue;
        const auto session = m_sessions.constFind(pair.mid(eq + 1));
        if (session != m_sessions.cend() && *session > now)
            return true;
    }
    return false;
}
