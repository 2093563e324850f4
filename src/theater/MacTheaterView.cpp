#include "theater/MacTheaterView.h"

#include "core/SameOrigin.h"

#include "theater/TheaterEntry.h"
#include "theater/TheaterLog.h"

#include <QAccessible>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::chrono::seconds cookieWaitLimit{3};
constexpr std::chrono::seconds loadLimit{60};
// The close symbol's circle fills 20 of its 24 units: drawn at 26, the circle is the 22 points of the system font.
constexpr int closeSymbolSize = 26;
constexpr int closePadding = 8; // 10 points around the circle

// Chromium refuses to start its sandbox for root; everyone else keeps it. On Linux the web engine keeps its pages
// from screen readers unless told otherwise, which costs every page some speed: told so while a reader listens,
// before the engine first starts.
void allowWebEngineToStart()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (QAccessible::isActive() && qEnvironmentVariableIsEmpty("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

} // namespace

TheaterPage::TheaterPage(QWebEngineProfile* profile, QUrl origin, QObject* parent)
    : QWebEnginePage(profile, parent), m_origin(std::move(origin))
{
}

bool TheaterPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationTypeLinkClicked) {
        m_refused.insert(url);
        // After the answer: closing deletes this page.
        QMetaObject::invokeMethod(this, &TheaterPage::linkClicked, Qt::QueuedConnection);
        return false;
    }
    if (isMainFrame && !isSameOrigin(url, m_origin)) {
        m_refused.insert(url);
        return false;
    }
    return true;
}

MacTheaterView::MacTheaterView(QString flightId, std::unique_ptr<TheaterHost> host, std::function<void()> close,
                               QWidget* parent)
    : QWidget(parent), m_flightId(std::move(flightId)), m_host(std::move(host)), m_onClose(std::move(close))
{
    setObjectName(u"MacTheaterView"_s);
    // The keyboard focus from the start, so that Esc closes the theater without a click into it first.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(u"3D theater"_s);
    m_url = pageUrl(m_host->baseAddress(), m_flightId);
    const TheaterHost::Colours colours = m_host->colours(this);

    m_failure = new QWidget(this);
    m_failure->setObjectName(u"theaterFailure"_s);
    auto* column = new QVBoxLayout(m_failure);
    column->setSpacing(14);
    column->addStretch(1);
    auto* symbol = new QLabel(m_failure);
    symbol->setPixmap(m_host->symbol(u"wifi.exclamationmark"_s, colours.offline, QSize(34, 34), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* message = new QLabel(u"Couldn’t load the 3D theater."_s, m_failure);
    message->setObjectName(u"theaterFailureText"_s);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(u"color: %1;"_s.arg(colours.offline.name()));
    column->addWidget(message);
    auto* closeText = new QPushButton(u"Close"_s, m_failure);
    closeText->setObjectName(u"theaterFailureClose"_s);
    column->addWidget(closeText, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_failure->hide();
    connect(closeText, &QPushButton::clicked, this, &MacTheaterView::close);

    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(u"theaterClose"_s);
    closeButton->setAutoRaise(true);
    QColor ink = colours.onMedia;
    ink.setAlphaF(0.7f);
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(m_host->symbol(u"xmark.circle.fill"_s, ink, QSize(closeSymbolSize, closeSymbolSize), ratio));
    closeButton->setIcon(icon);
    closeButton->setIconSize(QSize(closeSymbolSize, closeSymbolSize));
    closeButton->setFixedSize(closeSymbolSize + 2 * closePadding, closeSymbolSize + 2 * closePadding);
    closeButton->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    // Reached by Tab as well as by Esc: a reader finds it among the controls.
    closeButton->setFocusPolicy(Qt::TabFocus);
    // Named apart from the close link the server's page may hold.
    closeButton->setAccessibleName(u"Close 3D theater"_s);
    m_closeButton = closeButton;
    connect(closeButton, &QToolButton::clicked, this, &MacTheaterView::close);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &MacTheaterView::close);

    m_cookieWait.setSingleShot(true);
    m_cookieWait.setInterval(cookieWaitLimit);
    connect(&m_cookieWait, &QTimer::timeout, this, &MacTheaterView::loadPage);
    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(loadLimit);
    connect(&m_loadTimeout, &QTimer::timeout, this, &MacTheaterView::markFailed);
}

MacTheaterView::~MacTheaterView()
{
    m_closing = true;
    m_host->cancelSession();
    // A page must go before its profile.
    delete m_view;
    m_view = nullptr;
    delete m_page;
    m_page = nullptr;
    delete m_profile;
}

QUrl MacTheaterView::pageUrl(const QString& base, const QString& flightId)
{
    const QUrl url(base + u"/theater.html?id="_s + flightId);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return {};
    return url;
}

void MacTheaterView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // Each showing may ask again: failing is done once, and the session is traded once.
    if (m_url.isEmpty()) {
        m_ready = true;
        markFailed();
        return;
    }
    if (std::exchange(m_sessionAsked, true))
        return;
    QPointer<MacTheaterView> self(this);
    m_host->requestSession([self](const std::optional<QNetworkCookie>& cookie) {
        // A session cancelled inside the theater's close must not build the page.
        if (self && !self->m_closing)
            self->sessionLoaded(cookie);
    });
}

void MacTheaterView::sessionLoaded(const std::optional<QNetworkCookie>& cookie)
{
    m_cookie = cookie;
    m_ready = true;
    showPage();
}

void MacTheaterView::showPage()
{
    if (m_failed)
        return;
    allowWebEngineToStart();
    // Its own profile, kept in memory: nothing of the session outlives the theater.
    m_profile = new QWebEngineProfile;
    m_profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    m_page = new TheaterPage(m_profile, m_url);
    m_page->setBackgroundColor(QColor(theaterBackground));
    connect(m_page, &TheaterPage::linkClicked, this, &MacTheaterView::close);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &MacTheaterView::followLoading);
    connect(m_page, &QWebEnginePage::contentsSizeChanged, this, &MacTheaterView::measureScrollBar);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(u"theaterWebView"_s);
    m_view->setPage(m_page);
    placeChildren();
    // Shown once its page has loaded: until then the theater's own background and close button stay in sight.
    m_view->hide();
    m_closeButton->raise();

    if (!m_cookie) {
        loadPage();
        return;
    }
    // A cookie with a domain becomes a dot-domain cookie, which no address of the form 127.0.0.1 matches:
    // the origin names its host instead.
    QNetworkCookie cookie = *m_cookie;
    cookie.setDomain(QString());
    QWebEngineCookieStore* store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this, name = cookie.name()](const QNetworkCookie& added) {
                if (added.name() == name)
                    loadPage();
            });
    m_cookieWait.start();
    QUrl origin = m_url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    origin.setPath(u"/"_s);
    store->setCookie(cookie, origin);
}

void MacTheaterView::loadPage()
{
    m_cookieWait.stop();
    if (m_requested || !m_page || m_failed)
        return;
    m_requested = true;
    m_loadTimeout.start();
    m_page->load(m_url);
    Q_EMIT pageRequested();
}

void MacTheaterView::followLoading(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        m_loadTimeout.stop();
        revealPage();
        measureScrollBar();
        return;
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    // A page the server answered with an error status is still the server's page; a navigation refused here
    // ends as failed too, but the theater stays as it was.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        revealPage();
        return;
    }
    if (m_page && m_page->wasRefused(info.url()))
        return;
    qCWarning(theaterLog).noquote() << "the theater's page did not load:" << info.errorString();
    markFailed();
}

void MacTheaterView::revealPage()
{
    if (!m_view || m_failed || !m_view->isHidden())
        return;
    const bool hadFocus = hasFocus();
    m_view->show();
    // The page takes the keys once it shows; Esc stays the theater's (its shortcut covers its children).
    if (hadFocus)
        m_view->setFocus(Qt::OtherFocusReason);
    m_closeButton->raise();
}

void MacTheaterView::markFailed()
{
    m_loadTimeout.stop();
    if (m_failed)
        return;
    m_failed = true;
    if (m_view)
        m_view->hide();
    m_failure->show();
    m_closeButton->raise();
    Q_EMIT failedChanged();
}

void MacTheaterView::close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_host->cancelSession();
    if (m_profile)
        m_profile->cookieStore()->deleteAllCookies();
    if (m_onClose)
        QMetaObject::invokeMethod(
            this, [close = m_onClose] { close(); }, Qt::QueuedConnection);
}

void MacTheaterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
    // The page's scroll bar comes and goes with the room it has.
    if (m_view && !m_view->isHidden())
        measureScrollBar();
}

void MacTheaterView::placeChildren()
{
    m_failure->setGeometry(rect());
    if (m_view)
        m_view->setGeometry(rect());
    // Beside the page's scroll bar, never over it, and where the loading state had it: only a bar wider than its
    // lane moves it.
    const int scrollBar = m_view && !m_view->isHidden() && !m_failed ? m_scrollBarWidth : 0;
    m_closeButton->move(width() - std::max(scrollBar, theaterScrollBarLane) - m_closeButton->width(), 0);
    m_closeButton->raise();
}

void MacTheaterView::measureScrollBar()
{
    if (!m_page)
        return;
    QPointer<MacTheaterView> self(this);
    // Measured in a world of its own, which the page's scripts do not see.
    m_page->runJavaScript(u"window.innerWidth - document.documentElement.clientWidth"_s,
                          QWebEngineScript::ApplicationWorld, [self](const QVariant& width) {
                              if (!self || !width.isValid())
                                  return;
                              self->m_scrollBarWidth = qMax(0, width.toInt());
                              self->placeChildren();
                          });
}

void MacTheaterView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(theaterBackground));
}

QWidget* altivardenTheaterView(int interfaceVersion, const QString& flightId, std::unique_ptr<TheaterHost> host,
                               std::function<void()> close)
{
    if (interfaceVersion != theaterInterfaceVersion || !host)
        return nullptr;
    return new MacTheaterView(flightId, std::move(host), std::move(close));
}
