#include "player/Theater.h"

#include "app/FirstFrame.h"
#include "core/TaskSet.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "library/APIClient.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"
#include "player/PlayerLog.h"
#include "theater/TheaterEntry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeySequence>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Exported by Qt Gui, declared only in its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// The close symbol's circle fills 20 of its 24 units: drawn at 26, the circle is 22 points, as the theater's own.
constexpr int closeSymbolSize = 26;
constexpr int closePadding = 8;

// The web engine draws through the application's global share context, which Qt makes only when asked before
// the application object exists: made here instead, just before the engine loads, so that starts that never
// open a theater make no GL context for it.
void provideShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (context->create())
        qt_gl_set_global_share_context(context);
}

// ALTIVARDEN_THEATER_LIBRARY when set (as ALTIVARDEN_FFMPEG names ffmpeg), else beside the executable in a build,
// under the library folder once installed, else where this build made it.
QString theaterLibraryPath()
{
    if (const QString configured = qEnvironmentVariable("ALTIVARDEN_THEATER_LIBRARY"); !configured.isEmpty())
        return configured;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString file = QStringLiteral(ALTIVARDEN_THEATER_FILE);
    const QString candidates[] = {dir + u'/' + file,
                                  dir + u"/../"_s + QStringLiteral(ALTIVARDEN_THEATER_INSTALL_DIR) + u'/' + file,
                                  QStringLiteral(ALTIVARDEN_THEATER_BUILD_PATH)};
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path))
            return path;
    }
    qCWarning(playerLog, "theater: %s not found", qPrintable(file));
    return {};
}

// The theater library, opened once per process on a worker thread: mapping and relocating it with the web engine
// and all it brings takes seconds on a busy machine, which the main thread spends drawing the theater's loading
// state and taking the pilot's keys and clicks instead.
class TheaterLibrary : public QObject {
public:
    using Then = std::function<void(TheaterViewMaker)>;

    static TheaterLibrary& shared()
    {
        static TheaterLibrary* library = new TheaterLibrary(qApp);
        return *library;
    }

    // Calls `then` on the main thread with the library's entry (null when there is none) once the library is open:
    // at once when it is; never once `context` is gone.
    void whenOpen(QObject* context, Then then)
    {
        if (m_state == State::open) {
            then(m_maker);
            return;
        }
        m_waiting.push_back({context, std::move(then)});
        if (m_state == State::opening)
            return;
        m_state = State::opening;
        const QString path = theaterLibraryPath();
        if (path.isEmpty()) {
            QMetaObject::invokeMethod(
                this, [this] { opened(nullptr); }, Qt::QueuedConnection);
            return;
        }
        // Before the engine loads, which looks for it.
        provideShareContext();
        m_watcher.setFuture(QtConcurrent::run([path]() -> TheaterViewMaker {
            QLibrary library(path);
            // Never unloaded: the web engine cannot start twice in one process.
            if (auto maker = reinterpret_cast<TheaterViewMaker>(library.resolve("altivardenTheaterView")))
                return maker;
            qCWarning(playerLog, "theater: %s", qPrintable(library.errorString()));
            return nullptr;
        }));
    }

private:
    explicit TheaterLibrary(QObject* parent) : QObject(parent)
    {
        connect(&m_watcher, &QFutureWatcher<TheaterViewMaker>::finished, this, [this] { opened(m_watcher.result()); });
    }

    void opened(TheaterViewMaker maker)
    {
        m_state = State::open;
        m_maker = maker;
        for (auto& [context, then] : std::exchange(m_waiting, {})) {
            if (context)
                then(maker);
        }
    }

    enum class State { closed, opening, open };
    State m_state = State::closed;
    TheaterViewMaker m_maker = nullptr;
    QFutureWatcher<TheaterViewMaker> m_watcher;
    std::vector<std::pair<QPointer<QObject>, Then>> m_waiting;
};

class ClientTheaterHost final : public QObject, public TheaterHost {
public:
    explicit ClientTheaterHost(std::shared_ptr<const APIClient> client) : m_client(std::move(client)) {}

    QString baseAddress() const override { return m_client->baseString(); }

    void requestSession(SessionDone done) override
    {
        m_cancel.cancel();
        m_cancel = CancelToken();
        m_tasks.add(trade(std::move(done), m_cancel), m_cancel);
    }

    void cancelSession() override { m_cancel.cancel(); }

    QPixmap symbol(const QString& name, const QColor& colour, QSize size, qreal devicePixelRatio) const override
    {
        return Icons::pixmap(name, colour, size, devicePixelRatio);
    }

    Colours colours(const QWidget* widget) const override
    {
        const Theme theme = Theme::of(widget);
        return {theme.onMedia, theme.offline};
    }

private:
    QCoro::Task<void> trade(SessionDone done, CancelToken cancel)
    {
        QPointer<ClientTheaterHost> self(this);
        const std::shared_ptr<const APIClient> client = m_client;
        std::optional<QNetworkCookie> cookie = co_await client->webSessionCookie(cancel);
        // Cancelling resumes the trade at once, possibly inside the theater's close: it must not build the page.
        if (!self || cancel.isCancelled())
            co_return;
        done(cookie);
    }

    std::shared_ptr<const APIClient> m_client;
    CancelToken m_cancel;
    TaskSet m_tasks; // last, so it goes first
};

QWidget* unavailableView(std::function<void()> close)
{
    auto* view = new QWidget;
    view->setObjectName(u"theaterUnavailable"_s);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    auto* message = new QLabel(QCoreApplication::translate("Theater", "The 3D theater is not installed."), view);
    message->setAlignment(Qt::AlignCenter);
    column->addWidget(message);
    auto* button = new QPushButton(QCoreApplication::translate("Theater", "Close"), view);
    QObject::connect(button, &QPushButton::clicked, view, [close = std::move(close)] {
        if (close)
            close();
    });
    column->addWidget(button, 0, Qt::AlignCenter);
    column->addStretch(1);
    return view;
}

// The theater's background with its close button and Esc, as the theater itself shows until its page has painted,
// from the first moment; the theater takes its place once its library is open.
class TheaterFrame : public QWidget {
public:
    TheaterFrame(QString flightId, std::shared_ptr<const APIClient> client, std::function<void()> close)
        : m_flightId(std::move(flightId)), m_client(std::move(client)), m_close(std::move(close))
    {
        setObjectName(u"theaterFrame"_s);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(u"3D theater"_s);
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);

        m_closeButton = new QToolButton(this);
        m_closeButton->setObjectName(u"theaterLoadingClose"_s);
        m_closeButton->setAutoRaise(true);
        const QColor ink = Tint::alpha(Theme::of(this).onMedia, qRound(0.7 * 255));
        m_closeButton->setIcon(Icons::icon(u"xmark.circle.fill"_s, ink));
        m_closeButton->setIconSize(QSize(closeSymbolSize, closeSymbolSize));
        m_closeButton->setFixedSize(closeSymbolSize + 2 * closePadding, closeSymbolSize + 2 * closePadding);
        m_closeButton->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
        m_closeButton->setFocusPolicy(Qt::TabFocus);
        // Named apart from the close link a theater's page may hold.
        m_closeButton->setAccessibleName(QCoreApplication::translate("Theater", "Close 3D theater"));
        connect(m_closeButton, &QToolButton::clicked, this, &TheaterFrame::close);

        m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(m_escape, &QShortcut::activated, this, &TheaterFrame::close);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (!m_theater && (!focusWidget() || !isAncestorOf(focusWidget())))
            setFocus(Qt::OtherFocusReason);
        if (std::exchange(m_shown, true))
            return;
        // The library is opened once the loading state is on screen, and the theater comes when it is open. Not
        // before: the library's opening holds the dynamic loader's lock for seconds, and the first frame asks for
        // it, where OpenGL draws in software: the driver compiles the window's shaders then, and each compile
        // looks itself up in the loader. Drawn before, the loading state takes keys and clicks meanwhile.
        FirstFrame::after(this, this, [this] {
            TheaterLibrary::shared().whenOpen(this, [this](TheaterViewMaker maker) {
                m_maker = maker;
                m_opened = true;
                takeTheater();
            });
        });
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Where the theater's own button stands once its page draws, beside the page's scroll bar.
        m_closeButton->move(width() - theaterScrollBarLane - m_closeButton->width(), 0);
    }

    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(theaterBackground)); }

private:
    void close()
    {
        // Once: the sheet goes after the first.
        if (const std::function<void()> close = std::exchange(m_close, nullptr))
            close();
    }

    void takeTheater()
    {
        // Closed while the library opened, or still waiting for it.
        if (!m_close || !m_opened || m_theater)
            return;
        const TheaterViewMaker maker = m_maker;
        QPointer<TheaterFrame> self(this);
        const auto closeFrame = [self] {
            if (self)
                self->close();
        };
        QWidget* theater =
            maker ? maker(theaterInterfaceVersion, m_flightId, makeTheaterHost(m_client), closeFrame) : nullptr;
        if (!theater) {
            qCWarning(playerLog, "theater: the library offers no theater of this program's interface");
            theater = unavailableView(closeFrame);
        }
        m_theater = theater;
        const bool focused = hasFocus();
        m_escape->setEnabled(false); // the theater's own from now on
        m_closeButton->hide();
        m_layout->addWidget(theater);
        theater->show();
        if (focused)
            theater->setFocus(Qt::OtherFocusReason);
    }

    QString m_flightId;
    std::shared_ptr<const APIClient> m_client;
    std::function<void()> m_close;
    QVBoxLayout* m_layout = nullptr;
    QToolButton* m_closeButton = nullptr;
    QShortcut* m_escape = nullptr;
    QWidget* m_theater = nullptr;
    TheaterViewMaker m_maker = nullptr;
    bool m_opened = false;
    bool m_shown = false;
};

} // namespace

std::unique_ptr<TheaterHost> makeTheaterHost(std::shared_ptr<const APIClient> client)
{
    return std::make_unique<ClientTheaterHost>(std::move(client));
}

QWidget* makeTheaterView(const QString& flightId, std::shared_ptr<const APIClient> client, std::function<void()> close)
{
    return new TheaterFrame(flightId, std::move(client), std::move(close));
}

namespace {

// The theater's window. It takes the keyboard whenever it comes up: the window manager may leave it with the window
// below, which the sheet blocks, when the pilot clicked there in the meantime (the second click of a double click on
// 3D). And for a moment after it has come up, it ignores the window manager's close: its frame can come up with the
// close box under the pointer that pressed 3D, where the second click of the pair lands.
class TheaterSheet : public QDialog {
public:
    explicit TheaterSheet(QWidget* parent) : QDialog(parent)
    {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (focus && isVisible() && focus != windowHandle() && QGuiApplication::modalWindow() == windowHandle() &&
                parentWidget() && focus == parentWidget()->window()->windowHandle())
                QMetaObject::invokeMethod(this, &TheaterSheet::takeKeyboard, Qt::QueuedConnection);
        });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (QWindow* window = windowHandle())
            window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // First exposed: the window is on the screen now, and the window manager decides who has the keyboard.
        if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed() &&
            !m_shown.isValid()) {
            m_shown.start();
            QMetaObject::invokeMethod(this, &TheaterSheet::takeKeyboard, Qt::QueuedConnection);
        }
        return QDialog::eventFilter(watched, event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (event->spontaneous() && (!m_shown.isValid() || m_shown.elapsed() < QApplication::doubleClickInterval())) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

private:
    void takeKeyboard()
    {
        // Its content keeps the focus it was given: the keys go to the theater once the window is active.
        if (isVisible() && !isActiveWindow())
            activateWindow();
    }

    QElapsedTimer m_shown;
};

} // namespace

QDialog* presentTheater(QWidget* parent, const QString& flightId, std::shared_ptr<const APIClient> client,
                        const TheaterFactory& make)
{
    auto* sheet = new TheaterSheet(parent ? parent->window() : nullptr);
    sheet->setObjectName(u"theaterSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(u"3D theater"_s);
    sheet->setMinimumSize(1000, 640);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guard(sheet);
    auto close = [guard] {
        if (guard)
            guard->close();
    };
    // The web view draws through OpenGL, which an OpenGL window of its own must be made for: made one from the
    // start, the sheet's window is not made again when the page comes, which would leave it empty meanwhile.
    if (VideoView::openGLAvailable())
        (new QOpenGLWidget(sheet))->hide();
    QWidget* content =
        make ? make(flightId, std::move(client), close) : makeTheaterView(flightId, std::move(client), close);
    layout->addWidget(content);
    sheet->resize(1000, 640);
    sheet->open();
    // The keys go to the theater from the first moment, without a click into it first.
    sheet->activateWindow();
    content->setFocus(Qt::ActiveWindowFocusReason);
    return sheet;
}
