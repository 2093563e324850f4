#pragma once

#include "Reply.h"
#include "SignInDesk.h"
#include "TurnLock.h"

#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LibraryFolder;
class RenderQueue;
class FlightRoutes;
class StoryRoutes;
class RenderRoutes;
class PageRoutes;
class ClipStills;

// A library server from a folder on disk: answers one HTTP request at a time as the application expects the
// library server to. It is test and demonstration tooling; the HTTP side is the scripted server's, so a test
// can run it in-process as the fallback of a ScriptedServer and script faults on top.
class StandinLibrary {
public:
    static constexpr std::chrono::milliseconds defaultIdleLimit{60'000};

    struct Options {
        enum class Auth { none, token, password };
        Auth auth = Auth::none;
        QString token; // with Auth::token: "Bearer <token>" is required
        QString user;  // with Auth::password: the Basic value of user and password is required
        QString password;
        std::optional<qint64> quota;                // bytes; kept in the library once set
        std::chrono::milliseconds renderPace{4000}; // the shortest time a render takes
        bool approveAtOnce = false;                 // tests: e-mailed links count as approved at once
        // The longest pause in a request's body (longer: 408) and in a client's reading of an answer (longer: the
        // connection ends): a paused player and an upload from a slow card need this much.
        std::chrono::milliseconds idleLimit{defaultIdleLimit};
        // Requests served at once. Those without credentials (guests: share pages, sign-in requests, anyone's
        // probes) hold a quarter of them at most, with a shorter idle limit, so that clients that send requests
        // and never take the answers cannot keep the pilot waiting.
        int workers = 1024;
        std::chrono::milliseconds guestIdleLimit{10'000};
        // Told of each sign-in request: its approval page, the e-mail address, the device's name and the client
        // (clientOf()). Called with the library held: it must return at once (SignInConsole does).
        std::function<void(const SignInDesk::Announcement&)> announceSignIn;
    };

    // The largest JSON body taken; uploads stream to disk instead.
    static constexpr qint64 maxJsonBytes = 1 << 20;
    // ... and the largest body of a request without credentials (sign-in requests, public pages).
    static constexpr qint64 maxAnonymousBytes = 16 << 10;

    StandinLibrary(const QString& root, Options options);
    ~StandinLibrary();
    StandinLibrary(const StandinLibrary&) = delete;
    StandinLibrary& operator=(const StandinLibrary&) = delete;

    // Puts the library on the server: its bounds, the credentials checked before a body is read, uploads
    // streamed to disk, and everything else answered by handle().
    void serveOn(ScriptedHttp::ScriptedServer& server);

    // Safe to call from several threads at once.
    Answer handle(const Request& request);
    // Refuses a request on its headers alone: missing credentials (401), a compressed body (415), a path that
    // names nothing (404), a large body without credentials (413).
    std::optional<Answer> admit(const Request& request);
    // A PUT whose body is written to the staging folder as it arrives.
    Answer upload(const Request& request, const ScriptedHttp::ScriptedServer::BodyReader& body);
    // Ends a running render and writes what is only counted in memory; the server is about to end. False when
    // requests held the library for longer than `wait`: what was only counted is then lost.
    bool shutDown(std::chrono::milliseconds wait = std::chrono::seconds(2));

    // The value of the Authorization header that this server requires, if any.
    std::optional<QString> authorization() const;

private:
    bool authorized(const Request& request) const;
    // The challenge every 401 carries, for the scheme this server takes.
    Answer challenged(Answer answer) const;
    bool needsAuthorization(const Route& route) const;
    Answer dispatch(const Route& route, const Request& request);
    // The one file a route changes when it changes nothing else, as a key for its lock.
    static std::optional<QString> ownFile(const Route& route);
    static bool readsOnly(const Route& route);

    Options m_options;
    TurnLock m_mutex;                       // reads and saves of one file shared; all else whole
    std::array<std::mutex, 64> m_fileLocks; // by ownFile()'s key
    std::unique_ptr<LibraryFolder> m_folder;
    std::unique_ptr<RenderQueue> m_renders;
    std::unique_ptr<FlightRoutes> m_flights;
    std::unique_ptr<StoryRoutes> m_stories;
    std::unique_ptr<RenderRoutes> m_renderRoutes;
    std::unique_ptr<PageRoutes> m_pages;
    std::unique_ptr<SignInDesk> m_signIn;
    std::unique_ptr<ClipStills> m_stills;
};
