#include "player/Theater.h"

#include "app/FirstFrame.h"
#include "kit/Icons.h"
#include "kit/Theme.h"
#include "kit/Tint.h"
#include "platform/IPlayer.h"
#include "platform/VideoView.h"
#include "player/PlayerLog.h"
#include "theater/TheaterEntry.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Exported by Qt Gui, declared only in its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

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

// Beside the executable in a build, under the library folder once installed, else where this build made it.
TheaterViewMaker openTheaterLibrary()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString file = QStringLiteral(ALTIVARDEN_THEATER_FILE);
    const QString candidates[] = {dir + u'/' + file,
                                  dir + u"/../"_s + QStringLiteral(ALTIVARDEN_THEATER_INSTALL_DIR) + u'/' + file,
                                  QStringLiteral(ALTIVARDEN_THEATER_BUILD_PATH)};
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        provideShareContext();
        QLibrary library(path);
        // Never unloaded: the web engine cannot start twice in one process.
        if (auto maker = reinterpret_cast<TheaterViewMaker>(library.resolve("altivardenTheaterView")))
            return maker;
        qCWarning(playerLog, "theater: %s", qPrintable(library.errorString()));
        return nullptr;
    }
    qCWarning(playerLog, "theater: %s not found", qPrintable(file));
    return nullptr;
}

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

// The theater's background with its close button, as the theater itself shows until its page has painted.
QWidget* loadingView(std::function<void()> close, const QColor& ink)
{
    auto* view = new QWidget;
    view->setObjectName(u"theaterLoading"_s);
    QPalette background = view->palette();
    background.setColor(QPalette::Window, QColor(theaterBackground));
    view->setPalette(background);
    view->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* button = new QToolButton(view);
    button->setObjectName(u"theaterLoadingClose"_s);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(u"xmark.circle.fill"_s, Tint::alpha(ink, qRound(0.7 * 255))));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(22 + 20, 22 + 20);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(QCoreApplication::translate("Theater", "Close"));
    QObject::connect(button, &QToolButton::clicked, view, [close = std::move(close)] { close(); });
    row->addWidget(button, 0, Qt::AlignTop);
    return view;
}

} // namespace

QWidget* makeTheaterView(const QString& flightId, std::shared_ptr<const APIClient> client, std::function<void()> close)
{
    static const TheaterViewMaker maker = openTheaterLibrary();
    if (!maker)
        return unavailableView(std::move(close));
    return maker(flightId, std::move(client), std::move(close));
}

QDialog* presentTheater(QWidget* parent, const QString& flightId, std::shared_ptr<const APIClient> client,
                        const TheaterFactory& make)
{
    auto* sheet = new QDialog(parent ? parent->window() : nullptr);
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
    // The theater's loading state from the first moment, closed by its button or Esc (the sheet's own), while the
    // theater's library and its web engine load, which takes a while the first time.
    QWidget* loading = loadingView(close, Theme::of(sheet).onMedia);
    layout->addWidget(loading);
    sheet->resize(1000, 640);
    sheet->open();
    FirstFrame::after(sheet, sheet, [sheet, loading, flightId, client = std::move(client), make, close] {
        if (!sheet->isVisible())
            return;
        QWidget* content = make ? make(flightId, client, close) : makeTheaterView(flightId, client, close);
        sheet->layout()->replaceWidget(loading, content);
        delete loading;
        content->show();
    });
    return sheet;
}
