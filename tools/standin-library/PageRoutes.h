#pragma once

#include "LibraryFolder.h"
#include "Reply.h"

#include <QHash>
#include <chrono>
#include <optional>

// The server's web pages: the flight theater (a flight's track drawn from above), the account page and the
// public page of a share link with its video.
class PageRoutes {
public:
    explicit PageRoutes(LibraryFolder& folder) : m_folder(folder) {}

    // Pages anyone may open: the account page and share links. A share page's view is counted once per client
    // (clientOf()) and interval, so that reloading it again and again counts one view.
    std::optional<Answer> handlePublic(const Route& route, const Request& request);

    static constexpr auto viewInterval = std::chrono::minutes(10);
    static constexpr qsizetype maxViewers = 4096; // callers remembered at once; past them new views are not counted
    // "theater.html"; the caller has checked the Authorization or the session cookie.
    std::optional<Answer> handleTheater(const Route& route) const;

    static bool isTheater(const Route& route);
    static bool isPublic(const Route& route);
    static Answer signInNeeded();

private:
    Answer theater(const QString& flightId) const;
    Answer settings() const;
    Answer sharePage(const QString& token, const std::optional<QString>& viewer);
    bool firstViewSince(const QString& token, const QString& viewer);
    Answer shareVideo(const QString& token) const;
    std::optional<QJsonObject> share(const QString& token) const;

    LibraryFolder& m_folder;
    QHash<QString, std::chrono::steady_clock::time_point> m_viewed; // by token and viewer: when last counted
};
