#pragma once

#include <QColor>
#include <QNetworkCookie>
#include <QPixmap>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// What joins the theater library to the program that opens it (player/Theater.h). The library calls nothing of
// the program by name: the one function it exports, found by name, is handed a TheaterHost, an object of the
// program through which every call into the program goes as a virtual call. The library links Qt alone.

// Raised whenever TheaterHost or the entry's signature changes; a library of another interface is not used.
inline constexpr int theaterInterfaceVersion = 1;

// The theater's background: shown while it loads, and until its page has painted.
inline constexpr QRgb theaterBackground = qRgb(13, 17, 23);

// The close button keeps this lane at the right free for the page's scroll bar from the first frame, in the
// loading state too, so that it stays where it is when a page with a scroll bar draws: the web engine's bar.
inline constexpr int theaterScrollBarLane = 15;

// What one theater needs of the program. Made by the program for each theater and owned by it; used on the main
// thread only.
class TheaterHost {
public:
    virtual ~TheaterHost() = default;

    // The library server's address, with no "/" at its end.
    virtual QString baseAddress() const = 0;

    // Trades the client's token for the web-session cookie that signs the page in. `done` runs once, later, on the
    // main thread, with none when the client has no token or the trade failed; never after cancelSession() or once
    // the host is gone.
    using SessionDone = std::function<void(const std::optional<QNetworkCookie>& cookie)>;
    virtual void requestSession(SessionDone done) = 0;
    virtual void cancelSession() = 0;

    // A symbol of the program's icon map, drawn in `colour`.
    virtual QPixmap symbol(const QString& name, const QColor& colour, QSize size, qreal devicePixelRatio) const = 0;

    // The theme's colours for `widget`'s window.
    struct Colours {
        QColor onMedia; // ink over the dark background
        QColor offline; // the failure's symbol and text
    };
    virtual Colours colours(const QWidget* widget) const = 0;
};

// The entry: the theater of one flight, which runs `close` (later, on the main thread) to be closed. Null when
// `interfaceVersion` is not the library's own.
extern "C" Q_DECL_EXPORT QWidget* altivardenTheaterView(int interfaceVersion, const QString& flightId,
                                                        std::unique_ptr<TheaterHost> host, std::function<void()> close);
using TheaterViewMaker = decltype(&altivardenTheaterView);
