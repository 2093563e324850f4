#include "StandinLibrary.h"

#include "ClipStills.h"
#include "DeferredSaves.h"
#include "FlightRoutes.h"
#include "LibraryFolder.h"
#include "PageRoutes.h"
#include "PlaceRoutes.h"
#include "RenderQueue.h"
#include "RenderRoutes.h"
#include "SignInDesk.h"
#include "StoryRoutes.h"
#include "TileRoutes.h"

#include <QDir>
#include <QJsonObject>
#include <shared_mutex>

using namespace Qt::StringLiterals;

namespace {

SignInDesk::Setup signInSetup(const StandinLibrary::Options& options)
{
    SignInDesk::Setup setup;
    switch (options.auth) {
    case StandinLibrary::Options::Auth::token:
        setup.token = options.token;
        break;
    case StandinLibrary::Options::Auth::none:
        // Any token passes a server without a password; the link still ends in a token sign-in.
        setup.token = u"no-password-needed"_s;
        break;
    case StandinLibrary::Options::Auth::password:
        break; // a password box offers no e-mail sign-in
    }
    setup.approveAtOnce = options.approveAtOnce;
    setup.announce = options.announceSignIn;
    return setup;
}

} // namespace

StandinLibrary::StandinLibrary(const QString& root, Options options)
    : m_options(std::move(options)), m_folder(std::make_unique<LibraryFolder>(root)),
      m_renders(std::make_unique<RenderQueue>(m_options.renderPace)),
      m_flights(std::make_unique<FlightRoutes>(*m_folder)),
      m_stories(std::make_unique<StoryRoutes>(*m_folder, *m_renders)),
      m_renderRoutes(std::make_unique<RenderRoutes>(*m_folder, *m_renders)),
      m_pages(std::make_unique<PageRoutes>(*m_folder)), m_signIn(std::make_unique<SignInDesk>(signInSetup(m_options))),
      m_stills(std::make_unique<ClipStills>(*m_folder))
{
    if (m_options.quota)
        m_folder->setState(u"quota"_s, *m_options.quota);
}

StandinLibrary::~StandinLibrary() = default;

std::optional<QString> StandinLibrary::authorization() const
{
    switch (m_options.auth) {
    case Options::Auth::token:
        return u"Bearer "_s + m_options.token;
    case Options::Auth::password:
        return u"Basic "_s + QString::fromLatin1((m_options.user + u':' + m_options.password).toUtf8().toBase64());
    case Options::Auth::none:
        break;
    }
    return std::nullopt;
}

bool StandinLibrary::authorized(const Request& request) const
{
    const auto required = authorization();
    if (!required)
        return true;
    // The scheme's name is case-insensitive and may be followed by several spaces; the credentials are exact.
    const QString sent = request.header(u"authorization"_s).trimmed();
    const qsizetype space = sent.indexOf(u' ');
    const qsizetype requiredSpace = required->indexOf(u' ');
    return space > 0 && sent.left(space).compare(required->left(requiredSpace), Qt::CaseInsensitive) == 0 &&
           QStringView(sent).mid(space).trimmed() == QStringView(*required).mid(requiredSpace + 1);
}

Answer StandinLibrary::challenged(Answer answer) const
{
    if (answer.status != 401 || answer.headers.contains(u"WWW-Authenticate"_s))
        return answer;
    const QString challenge = m_options.auth == Options::Auth::password
                                  ? u"Basic realm=\"Altivarden library\", charset=\"UTF-8\""_s
                                  : u"Bearer realm=\"Altivarden library\""_s;
    answer.headers.insert(u"WWW-Authenticate"_s, challenge);
    return answer;
}

void StandinLibrary::serveOn(ScriptedHttp::ScriptedServer& server)
{
    ScriptedHttp::ScriptedServer::Limits limits;
    // Bodies and answers may pause as long as a paused player or a slow card needs; idle connections between
    // requests are let go soon, and no one application's many connections (thumbnails, the player, the frame
    // grabber, the image cache) can take every worker.
    limits.readTimeout = m_options.idleLimit;
    limits.writeTimeout = m_options.idleLimit;
    limits.keepAliveTimeout = std::chrono::seconds(3);
    limits.headTimeout = std::chrono::seconds(10);
    limits.maxConnections = std::max(1, m_options.workers);
    limits.maxGuestConnections = std::max(1, m_options.workers / 4);
    limits.guestTimeout = m_options.guestIdleLimit;
    // A few threads take new connections, so that clients that connect and go again and again cannot keep the
    // rest waiting in the queue of new connections.
    limits.loops = 4;
    limits.maxOpenConnections = 8000; // a head still on its way costs a few bytes, not a worker
    limits.requestsPerConnection = 10'000;
    limits.maxBodyBytes = maxJsonBytes;
    server.setLimits(limits);
    server.setGuests([this](const Request& request) { return !authorized(request); });
    server.setGate([this](const Request& request) -> std::optional<Answer> {
        if (auto refusal = admit(request))
            return challenged(std::move(*refusal));
        return std::nullopt;
    });
    server.setStreamingFallback(
        u"PUT"_s, [this](const Request& request, const auto& body) { return challenged(upload(request, body)); });
    server.setFallback([this](const Request& request) { return challenged(handle(request)); });
}

bool StandinLibrary::needsAuthorization(const Route& route) const
{
    return !SignInDesk::isDeviceRoute(route) && !PageRoutes::isPublic(route) && !PageRoutes::isTheater(route) &&
           !TileRoutes::isTile(route) && !PlaceRoutes::isReverse(route);
}

std::optional<Answer> StandinLibrary::admit(const Request& request)
{
    // Repeated headers arrive joined ("gzip, identity"), so only one plain "identity" passes.
    if (request.hasHeader(u"content-encoding"_s) &&
        request.header(u"content-encoding"_s).trimmed().compare(u"identity"_s, Qt::CaseInsensitive) != 0)
        return Reply::error(415, u"Compressed request bodies are not taken."_s);
    if (request.header(u"content-type"_s).trimmed().startsWith(u"multipart/"_s, Qt::CaseInsensitive))
        return Reply::error(415, u"Bodies are sent as JSON, and files as application/octet-stream."_s);
    const Route route = Route::of(request);
    for (const QString& segment : route.segments) {
        if (!LibraryFolder::fitsDisk(segment))
            return Reply::error(400, u"“%1…” is longer than the %2 bytes a name can have on the library's disk."_s.arg(
                                         segment.left(40), QString::number(LibraryFolder::maxNameBytes)));
        if (!LibraryFolder::isPlain(segment))
            return Reply::error(400, u"A name in the path holds control characters or bidirectional controls."_s);
    }
    if (route.undecodable)
        return Reply::error(400, u"A name in the path is not UTF-8 text."_s);
    if (!route.safe)
        return Reply::notFound();
    if (authorized(request))
        return std::nullopt;
    if (needsAuthorization(route))
        return Reply::error(401, u"Sign in to this library first."_s);
    // What anyone may ask takes small bodies only, so that anonymous clients cannot make the server hold much.
    if (request.hasHeader(u"transfer-encoding"_s) ||
        request.header(u"content-length"_s).toLongLong() > maxAnonymousBytes)
        return Reply::error(413, u"The request body is too large."_s);
    return std::nullopt;
}

Answer StandinLibrary::upload(const Request& request, const ScriptedHttp::ScriptedServer::BodyReader& body)
{
    const Route route = Route::of(request);
    QStringList ids;
    if (!route.safe || !route.is("PUT", {"api", "flights", "*", "files", "*"}, &ids)) {
        // No other PUT takes a body worth streaming: gather it within the JSON bound.
        Request whole = request;
        bool fits = true;
        body([&](const char* data, size_t size) {
            fits = whole.body.size() + qint64(size) <= maxJsonBytes;
            if (fits)
                whole.body.append(data, qsizetype(size));
            return fits;
        });
        return fits ? handle(whole) : Reply::error(413, u"The request body is too large."_s);
    }
    if (auto refusal = admit(request))
        return *refusal;
    const QString type = request.header(u"content-type"_s).section(u';', 0, 0).trimmed();
    if (type.compare(u"application/octet-stream"_s, Qt::CaseInsensitive) != 0)
        return Reply::error(415, u"Files are uploaded as application/octet-stream."_s);
    LibraryFolder::setLastWriteError(0);
    return m_flights->receiveFile(ids.at(0), ids.at(1), body, m_mutex);
}

bool StandinLibrary::shutDown(std::chrono::milliseconds wait)
{
    m_renders->stop();
    // Requests still holding the library are not waited for past the bound: the end was asked for.
    if (!m_mutex.try_lock_for(wait))
        return false;
    std::unique_lock lock(m_mutex, std::adopt_lock);
    m_folder->flush();
    return true;
}

std::optional<QString> StandinLibrary::ownFile(const Route& route)
{
    QStringList ids;
    if (route.is("POST", {"api", "clips", "*"}, &ids))
        return u"clips/"_s + ids.at(0);
    if (route.is("POST", {"api", "projects", "*"}, &ids))
        return u"projects/"_s + ids.at(0);
    return std::nullopt;
}

bool StandinLibrary::readsOnly(const Route& route)
{
    // The public share page counts its views and the approval page drops expired sign-ins; every other GET
    // leaves the library as it is.
    return route.method == u"GET" && !(route.segments.size() == 2 && route.segments.first() == u"s" && !route.head) &&
           !SignInDesk::isDeviceRoute(route);
}

Answer StandinLibrary::handle(const Request& request)
{
    // Reads run side by side, and so do the frequent saves of one flight's clips or one story, each of which
    // touches its own file only; everything else has the library to itself.
    const Route route = Route::of(request);
    LibraryFolder::setLastWriteError(0);
    try {
        if (const auto file = ownFile(route)) {
            // The file's lock covers reading and changing it; writing it out waits for the disk without it, and
            // without the library's.
            DeferredSaves::Scope saves(m_folder->path(u"incoming"_s));
            Answer answer;
            {
                std::shared_lock shared(m_mutex);
                std::lock_guard own(m_fileLocks[qHash(*file) % m_fileLocks.size()]);
                answer = dispatch(route, request);
            }
            const DeferredSaves::Scope::Outcome outcome = saves.commit(m_mutex);
            if (file->startsWith(u"clips/"_s))
                m_folder->flightWritten(file->mid(6));
            switch (outcome) {
            case DeferredSaves::Scope::Outcome::stored:
                return answer;
            case DeferredSaves::Scope::Outcome::gone:
                return Reply::error(404, file->startsWith(u"clips/"_s)
                                             ? u"The flight was deleted while its clips were being saved."_s
                                             : u"The story was deleted while it was being saved."_s);
            case DeferredSaves::Scope::Outcome::failed:
                break;
            }
            return Reply::notStored(u"The change could not be stored."_s);
        }
        // The index is kept in memory, and map tiles touch nothing of the library: they wait for no writer, and
        // no writer for them.
        if (FlightRoutes::isIndex(route) || TileRoutes::isTile(route))
            return dispatch(route, request);
        if (readsOnly(route)) {
            // A clip's still is made before the read, holding the library only for moments.
            if (ClipStills::mayAsk(route) && authorized(request))
                m_stills->prepare(route, m_mutex);
            std::shared_lock shared(m_mutex);
            return dispatch(route, request);
        }
        std::unique_lock lock(m_mutex);
        return dispatch(route, request);
    } catch (const std::exception& e) {
        return Reply::error(500, QString::fromUtf8(e.what()));
    }
}

Answer StandinLibrary::dispatch(const Route& route, const Request& request)
{
    if (!route.safe)
        return Reply::notFound();
    if (auto answer = m_signIn->handleDevice(route, request))
        return *answer;
    if (auto answer = m_pages->handlePublic(route, request))
        return *answer;
    if (auto answer = TileRoutes::handle(route))
        return *answer;
    if (auto answer = PlaceRoutes::handle(route))
        return *answer;
    if (PageRoutes::isTheater(route)) {
        if (!authorized(request) && !m_signIn->hasSession(request))
            return PageRoutes::signInNeeded();
        return *m_pages->handleTheater(route);
    }
    if (!authorized(request))
        return Reply::error(401, u"Sign in to this library first."_s);
    if (route.is("PUT", {"api", "flights", "*", "files", "*"}))
        return Reply::error(400, u"Files are uploaded as a stream."_s);
    if (route.is("POST", {"api", "auth", "session"}))
        return m_signIn->newSession();
    if (route.is("GET", {"api", "me"}))
        return Reply::json(
            QJsonObject{{"id"_L1, 1},
                        {"email"_L1, m_options.auth == Options::Auth::password && m_options.user.contains(u'@')
                                         ? m_options.user
                                         : u"pilot@example.com"_s},
                        {"admin"_L1, false},
                        {"plan"_L1, u"pro"_s},
                        {"ai"_L1, true}});
    if (auto answer = m_flights->handle(route, request))
        return *answer;
    if (auto answer = m_stories->handle(route, request))
        return *answer;
    if (auto answer = m_renderRoutes->handle(route, request))
        return *answer;
    return Reply::notFound();
}
