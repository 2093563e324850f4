#pragma once

// Header-only: a window manager on the test's display, as on a pilot's desktop. Without one, the X server gives
// a new window no input focus, and Qt activates a dialog by itself; with one, the window manager decides when a
// new window gets the keyboard, as it does for a pilot. A test that uses it links Xlib (pkg-config "x11").

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

// The few Xlib functions used, declared here: Xlib's headers define macros that break Qt's and GoogleTest's.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
unsigned long XInternAtom(_XDisplay* display, const char* name, int onlyIfExists);
unsigned long XGetSelectionOwner(_XDisplay* display, unsigned long selection);
}

namespace TestSupport {

// Starts openbox on the display unless a window manager already runs there (a walk's display), and stops it
// again. Check running() before relying on it.
class WindowManager {
public:
    WindowManager()
    {
        if (managed())
            return;
        m_home = std::make_unique<QTemporaryDir>();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // Its own settings folder: nothing from the machine's desktop.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_process.waitForStarted(10000))
            return;
        // Managing: it holds the screen's window-manager selection (ICCCM), after it has set up the screen.
        QElapsedTimer clock;
        clock.start();
        while (!managed() && m_process.state() == QProcess::Running && clock.elapsed() < 30000)
            QThread::msleep(20);
    }

    ~WindowManager()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return managed(); }

private:
    static bool managed()
    {
        _XDisplay* display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        const bool owned = XGetSelectionOwner(display, XInternAtom(display, "WM_S0", 0)) != 0;
        XCloseDisplay(display);
        return owned;
    }

    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_process;
};

} // namespace TestSupport
