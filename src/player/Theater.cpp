#include "player/Theater.h"

#include "player/PlayerLog.h"
#include "theater/TheaterEntry.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPointer>
#include <QPushButton>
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
    QWidget* content =
        make ? make(flightId, std::move(client), close) : makeTheaterView(flightId, std::move(client), close);
    layout->addWidget(content);
    sheet->resize(1000, 640);
    sheet->open();
    return sheet;
}
