#pragma once

#include <QNetworkCookie>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class TheaterHost;

// The theater's page: a click on a link closes the theater instead of navigating, and the main frame stays on
// the library server's origin.
class TheaterPage : public QWebEnginePage {
    Q_OBJECT
public:
    TheaterPage(QWebEngineProfile* profile, QUrl origin, QObject* parent = nullptr);
    // Whether a navigation to this address was refused here (its load then ends as failed).
    bool wasRefused(const QUrl& url) const { return m_refused.contains(url); }

Q_SIGNALS:
    void linkClicked();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QUrl m_origin;
    QSet<QUrl> m_refused;
};

// The 3D theater of one flight: the library server's page "theater.html?id=" shown in a web view of its own
// off-the-record profile, signed in by the web-session cookie that the host trades the client's token for. A link
// click, the close button, Esc or "Close" on the failure view run `close`. The profile, and the cookie with
// it, goes when the theater does. It takes the keyboard focus when shown, so that Esc works without a click.
class MacTheaterView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
public:
    MacTheaterView(QString flightId, std::unique_ptr<TheaterHost> host, std::function<void()> close,
                   QWidget* parent = nullptr);
    ~MacTheaterView() override;

    // The page's address; empty when the client's address and the identifier make none.
    static QUrl pageUrl(const QString& base, const QString& flightId);

    void close();
    bool failed() const { return m_failed; }
    bool ready() const { return m_ready; }
    const std::optional<QNetworkCookie>& sessionCookie() const { return m_cookie; }
    QWebEngineProfile* profile() const { return m_profile; }
    QWebEngineView* webView() const { return m_view; }
    QAbstractButton* closeButton() const { return m_closeButton; }
    QWidget* failureView() const { return m_failure; }

Q_SIGNALS:
    void failedChanged();
    void pageRequested(); // the page's load has started

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sessionLoaded(const std::optional<QNetworkCookie>& cookie);
    void showPage();
    void loadPage();
    void followLoading(const QWebEngineLoadingInfo& info);
    void revealPage();
    void markFailed();
    void placeChildren();
    void measureScrollBar();

    QString m_flightId;
    std::unique_ptr<TheaterHost> m_host;
    std::function<void()> m_onClose;
    QUrl m_url;
    bool m_failed = false;
    bool m_ready = false;
    bool m_requested = false;
    bool m_closing = false;
    bool m_sessionAsked = false;
    int m_scrollBarWidth = 0; // what the page's vertical scroll bar takes of its right edge
    std::optional<QNetworkCookie> m_cookie;
    QWebEngineProfile* m_profile = nullptr; // deleted after the view and its page
    QWebEngineView* m_view = nullptr;
    TheaterPage* m_page = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QWidget* m_failure = nullptr;
    QTimer m_cookieWait;
    QTimer m_loadTimeout;
};
