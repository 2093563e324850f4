#include "app/StartupProbe.h"

#include "app/FirstFrame.h"

#include <QCoreApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace StartupProbe {

void watchFirstPaint(QWidget* window)
{
    window->winId(); // makes the native window, if showing has not yet
    // No time limit: the figure is the paint's, however late it comes.
    FirstFrame::after(
        window, qApp,
        [] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("first-paint %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        std::nullopt);
}

} // namespace StartupProbe
