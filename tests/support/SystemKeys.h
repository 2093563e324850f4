#pragma once

// Header-only: key presses that come through the X server, as a pilot's keyboard sends them, for the tests that run
// on a display of their own (tests/<folder>/x11). They reach whichever window has the input focus, are read by Qt
// from its connection to the server like any other key, and keep their pace however busy the test process is.

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QWidget>

namespace TestSupport {

// Starts `xdotool key --delay <delayMs> <keys…>` (key names as xdotool knows them: "k", "Escape", "space") and
// returns at once, so that the event loop goes on while the keys arrive; wait on the process's finished signal or
// on what the keys should do. The window to receive them must be active.
inline QProcess* sendSystemKeys(const QStringList& keys, int delayMs, QObject* owner)
{
    auto* process = new QProcess(owner);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(QStringLiteral("xdotool"),
                   QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + keys);
    return process;
}

// Whether the keys can go through the window system here: a display of Qt's X11 platform and the xdotool program.
inline bool systemKeysAvailable()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return false;
    QProcess probe;
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("version")});
    return probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace TestSupport
