#include "StandinLibrary.h"

#include "FlightRoutes.h"
#include "LibraryFolder.h"
#include "PageRoutes.h"
#include "RenderQueue.h"
#include "RenderRoutes.h"
#include "SignInDesk.h"
#include "StoryRoutes.h"
#include "TileRoutes.h"

#include <QJsonObject>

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
    setup.pollsBeforeApproval = options.pollsBeforeApproval;
    setup.approveAtOnce = options.approveAtOnce;
    return setup;
}

} // namespace

StandinLibrary::StandinLibrary(const QString& root, Options options)
    : m_options(std::move(options)), m_folder(std::make_unique<LibraryFolder>(root)),
      m_renders(std::make_unique<RenderQueue>(m_options.renderPace)),
      m_flights(std::make_unique<FlightRoutes>(*m_folder)),
      m_stories(std::make_unique<StoryRoutes>(*m_folder, *m_renders)),
      m_renderRoutes(std::make_unique<RenderRoutes>(*m_folder, *m_renders)),
      m_pages(std::make_unique<PageRoutes>(*m_folder)), m_signIn(std::make_unique<SignInDesk>(signInSetup(m_options)))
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
    return !required || request.header(u"authorization"_s) == *required;
}

Answer StandinLibrary::handle(const Request& request)
{
    try {
        std::lock_guard lock(m_mutex);
        return dispatch(request);
    } catch (const std::exception& e) {
        return Reply::error(500, QString::fromUtf8(e.what()));
    }
}

Answer StandinLibrary::dispatch(const Request& request)
{
    const Route route = Route::of(request);
    if (!route.safe)
        return Reply::notFound();
    if (auto answer = m_signIn->handleDevice(route, request))
        return *answer;
    if (auto answer = m_pages->handlePublic(route))
        return *answer;
    if (auto answer = TileRoutes::handle(route))
        return *answer;
    if (PageRoutes::isTheater(route)) {
        if (!authorized(request) && !m_signIn->hasSession(request))
            return PageRoutes::signInNeeded();
        return *m_pages->handleTheater(route);
    }
    if (!authorized(request))
        return Reply::error(401, u"Sign in to this library first."_s);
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
