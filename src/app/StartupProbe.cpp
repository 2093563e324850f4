#include "app/StartupProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>

namespace StartupProbe {

namespace {

class ExposeWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            // The expose event paints and flushes the window; the next turn of the loop comes after that.
            QTimer::singleShot(0, qApp, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("first-paint %lld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

void watchFirstPaint(QWidget* window)
{
    window->winId(); // makes the native window, if showing has not yet
    window->windowHandle()->installEventFilter(new ExposeWatcher(window));
}

} // namespace StartupProbe
