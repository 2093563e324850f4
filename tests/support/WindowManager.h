#pragma once

// Header-only: a window manager on the test's display, as on a pilot's desktop. Without one, the X server gives
// a new window no input focus, and Qt activates a dialog by itself; with one, the window manager decides when a
// new window gets the keyboard, as it does for a pilot. A test that uses it links Xlib (pkg-config "x11").

#include <QElapsedTimer>
#include <QFileInfo>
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
        // It runs the start-up command once it has taken over the windows already on the screen and handles new
        // ones. It holds the screen's window-manager selection (ICCCM) long before that: a window mapped in
        // between can be left unmapped and unmanaged for good.
        const QString ready = m_home->filePath(QStringLiteral("ready"));
        m_process.start(QStringLiteral("openbox"),
                        {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                         QStringLiteral("touch '%1'").arg(ready)});
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(ready) && m_process.state() == QProcess::Running && clock.elapsed() < 30000)
            QThread::msleep(20);
        m_ready = QFileInfo::exists(ready);
    }

    ~WindowManager()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
        // The X server lets the selection go when it sees the connection close, a moment after the process has
        // gone: until then the next test would take the window manager for still there.
        QElapsedTimer clock;
        clock.start();
        while (managed() && clock.elapsed() < 5000)
            QThread::msleep(10);
    }

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Whether a window manager manages the display: one that was there already, or openbox once it has started.
    bool running() const { return (!m_home || m_ready) && managed(); }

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
    bool m_ready = false;
};

} // namespace TestSupport
