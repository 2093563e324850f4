/*
 * Runs the e-mailed-link sign-in against the server. requestLink posts the e-mail and the computer
 * name and returns a secret. poll posts that secret and reads a status. waitForToken repeats poll
 * on the Timing's clock until it gets a token, an expiry, a cancellation or the wait limit. Every
 * request goes through post, which turns an unusable address or any answer but 200 into a Failure,
 * and reads 404 and 405 as a server without this sign-in.
 */
#include "signin/DeviceLogin.h"

#include "core/ErrorText.h"
#include "core/Json.h"
#include "library/APIClient.h"
#include "library/TransportError.h"
#include "signin/SigninLog.h"

#include <QHostInfo>
#include <QJsonObject>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

DeviceLogin::Failure DeviceLogin::Failure::server(int status)
{
    return Failure(Kind::server, status, u"Server returned %1."_s.arg(status));
}

DeviceLogin::Failure DeviceLogin::Failure::unsupported()
{
    return Failure(Kind::unsupported, 0,
                   u"This server doesn't support email sign-in — use Password (classic box) or paste an API token."_s);
}

DeviceLogin::Failure DeviceLogin::Failure::expired()
{
    return Failure(Kind::expired, 0, u"The sign-in link expired before it was clicked — send a fresh one."_s);
}

DeviceLogin::DeviceLogin(QString base) : DeviceLogin(std::move(base), Timing()) {}

DeviceLogin::DeviceLogin(QString base, Timing timing)
    : m_base(std::move(base)), m_timing(std::move(timing)),
      m_client(APIClient::make(m_base, std::nullopt, requestTimeout))
{
}

QString DeviceLogin::computerName()
{
    const QString name = QHostInfo::localHostName().trimmed();
    // A blank host name falls back to a fixed name, so the server always gets one.
    return name.isEmpty() ? u"Linux"_s : name;
}

QCoro::Task<QByteArray> DeviceLogin::post(QString path, QMap<QString, QString> body, CancelToken cancel) const
{
    // The shared pointer is copied into the coroutine frame, so the client lives until the answer
    // arrives even if this DeviceLogin is destroyed while waiting.
    const std::shared_ptr<const APIClient> client = m_client;
    QJsonObject object;
    for (auto it = body.cbegin(); it != body.cend(); ++it)
        object.insert(it.key(), it.value());
    APIClient::Response answer;
    try {
        answer = co_await client->postJSON(path, object, std::move(cancel));
    } catch (const RequestAddressError&) {
        throw Failure::server(0); // the client refuses an address that forms no URL before sending
    }
    // For example, 404 becomes unsupported, 500 becomes server(500), and a negative value becomes
    // server(0).
    if (const std::optional<int> refused = APIClient::refusal(answer, APIClient::Success::only200)) {
        if (*refused == 404 || *refused == 405)
            throw Failure::unsupported();
        throw Failure::server(std::max(*refused, 0)); // 0 for an answer that is not HTTP
    }
    co_return answer.data;
}

QCoro::Task<QString> DeviceLogin::requestLink(QString email, CancelToken cancel) const
{
    QMap<QString, QString> body;
    body.insert(u"email"_s, email);
    body.insert(u"name"_s, computerName());
    const QByteArray answer = co_await post(u"api/auth/device/request"_s, std::move(body), std::move(cancel));
    // A missing or non-string secret fails here as a decode error.
    co_return Json::requireString(Json::parseObject(answer), "secret"_L1);
}

QCoro::Task<DeviceLogin::PollOutcome> DeviceLogin::poll(QString secret, CancelToken cancel) const
{
    QMap<QString, QString> body;
    body.insert(u"secret"_s, secret);
    const QByteArray answer = co_await post(u"api/auth/device/poll"_s, std::move(body), std::move(cancel));
    const QJsonObject object = Json::parseObject(answer);
    const QString status = Json::requireString(object, "status"_L1);
    const std::optional<QString> token = Json::optString(object, "token"_L1);
    if (status == u"pending"_s)
        co_return PollOutcome{PollOutcome::Kind::pending, {}};
    if (status == u"ok"_s && token)
        co_return PollOutcome{PollOutcome::Kind::signedIn, *token};
    // Any other status, and an ok without a token, ends as expired.
    co_return PollOutcome{PollOutcome::Kind::expired, {}};
}

QCoro::Task<std::optional<QString>> DeviceLogin::waitForToken(QString secret, CancelToken cancel) const
{
    // A copy, so that the wait does not depend on this value staying alive.
    const DeviceLogin self = *this;
    const auto deadline = self.m_timing.now() + waitLimit;
    // With the default timing, polls go out about every 2 s, so the 960 s limit allows at most
    // about 480 polls.
    while (!cancel.isCancelled() && self.m_timing.now() < deadline) {
        std::optional<PollOutcome> outcome;
        try {
            PollOutcome answer = co_await self.poll(secret, cancel);
            outcome = std::move(answer);
        } catch (const Failure&) {
            throw;
        } catch (const std::exception& e) {
            qCWarning(signinLog).noquote() << "waitForToken failed:" << describe(e);
            // No connection, a time-out, an answer that does not decode, or the cancellation that the loop
            // test sees next: the next poll follows as usual.
        }
        if (outcome && outcome->kind == PollOutcome::Kind::signedIn)
            co_return outcome->token;
        if (outcome && outcome->kind == PollOutcome::Kind::expired)
            throw Failure::expired();
        // Checked again before sleeping, so a cancellation that arrived during the poll does not
        // wait out another interval.
        if (cancel.isCancelled())
            break;
        co_await self.m_timing.sleep(self.m_timing.pollInterval, cancel);
    }
    // A cancelled token gives no token rather than an error; otherwise the deadline has passed.
    if (cancel.isCancelled())
        co_return std::nullopt;
    throw Failure::expired();
}
