#pragma once

// Header-only: a library server that hands out a new token at each sign-in and knows which account each belongs
// to, as a real one does. The stand-in takes one token only; in front of it, every token issued here passes for
// the stand-in's own, and the account's details ("api/me") name the token's account. A token not issued here is
// refused as the stand-in refuses it.

#include "ScriptedServer.h"
#include "StandinLibrary.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <memory>
#include <optional>

namespace TestSupport {

class IssuedTokens {
public:
    using Server = ScriptedHttp::ScriptedServer;

    // Stands in front of `library` on `server`, which already serves it and must not outlive it. The server's
    // handlers share what is issued, so this object may go first.
    IssuedTokens(Server& server, StandinLibrary& library) : m_desk(std::make_shared<Desk>(library))
    {
        const std::shared_ptr<Desk> desk = m_desk;
        server.setGate(
            [desk](const Server::Request& request) { return desk->library.admit(desk->translated(request)); });
        server.setFallback(
            [desk](const Server::Request& request) { return desk->library.handle(desk->translated(request)); });
        server.setStreamingFallback(QStringLiteral("PUT"), [desk](const Server::Request& request, const auto& body) {
            return desk->library.upload(desk->translated(request), body);
        });
        server.on(QStringLiteral("GET"), QStringLiteral("/api/me"), [desk](const Server::Request& request) {
            const std::optional<qint64> account = desk->accountOf(request);
            if (!account)
                return Server::Answer::json(R"({"error":"Sign in to this library first."})", 401);
            const QJsonObject me{{QStringLiteral("id"), *account},
                                 {QStringLiteral("email"), QStringLiteral("pilot%1@example.com").arg(*account)},
                                 {QStringLiteral("admin"), false},
                                 {QStringLiteral("plan"), QStringLiteral("pro")},
                                 {QStringLiteral("ai"), true}};
            return Server::Answer::json(QJsonDocument(me).toJson());
        });
    }

    // From now on `token` signs in to `account`.
    void issue(const QString& token, qint64 account)
    {
        const QMutexLocker lock(&m_desk->mutex);
        m_desk->accounts.insert(QStringLiteral("Bearer ") + token, account);
    }

private:
    struct Desk {
        explicit Desk(StandinLibrary& l) : library(l) {}

        std::optional<qint64> accountOf(const Server::Request& request)
        {
            const QMutexLocker lock(&mutex);
            const auto found = accounts.constFind(request.header(QStringLiteral("authorization")));
            return found == accounts.constEnd() ? std::nullopt : std::optional<qint64>(*found);
        }

        Server::Request translated(Server::Request request)
        {
            if (accountOf(request) && library.authorization())
                request.headers.insert(QStringLiteral("authorization"), *library.authorization());
            return request;
        }

        StandinLibrary& library;
        QMutex mutex;
        QHash<QString, qint64> accounts; // by Authorization value
    };

    std::shared_ptr<Desk> m_desk;
};

} // namespace TestSupport
