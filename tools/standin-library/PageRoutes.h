#pragma once

#include "LibraryFolder.h"
#include "Reply.h"

#include <optional>

// The server's web pages: the flight theater (a flight's track drawn from above), the account page and the
// public page of a share link with its video.
class PageRoutes {
public:
    explicit PageRoutes(LibraryFolder& folder) : m_folder(folder) {}

    // Pages anyone may open: the account page and share links.
    std::optional<Answer> handlePublic(const Route& route);
    // "theater.html"; the caller has checked the Authorization or the session cookie.
    std::optional<Answer> handleTheater(const Route& route) const;

    static bool isTheater(const Route& route);
    static bool isPublic(const Route& route);
    static Answer signInNeeded();

private:
    Answer theater(const QString& flightId) const;
    Answer settings() const;
    Answer sharePage(const QString& token, bool opened);
    Answer shareVideo(const QString& token) const;
    std::optional<QJsonObject> share(const QString& token) const;

    LibraryFolder& m_folder;
};
