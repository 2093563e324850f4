/*
 * Watches X11 client messages for WM_DELETE_WINDOW, and when the target top-level window has a
 * visible window-modal sheet inside it, swallows the message and calls the stored close function
 * for that window on a later turn of the event loop. The constructor interns the two atoms and
 * installs the filter only on xcb with both atoms known. sheetsOver finds the sheets by walking
 * parent chains and puts the deepest first.
 */
#include "platform/BlockedCloseRequests.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Asks the X server for the atom's number, creating it if absent (only_if_exists is 0); the reply
// is released with free, and a failed request gives XCB_ATOM_NONE.
quint32 atom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

// Whether `widget` lies in `window`, through its parents.
bool within(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* each = widget->parentWidget(); each; each = each->parentWidget()) {
        if (each == window)
            return true;
    }
    return false;
}

} // namespace

BlockedCloseRequests::BlockedCloseRequests(std::function<void(QWidget*)> close) : m_close(std::move(close))
{
    if (QGuiApplication::platformName() != u"xcb")
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    m_protocols = atom(connection, "WM_PROTOCOLS");
    m_deleteWindow = atom(connection, "WM_DELETE_WINDOW");
    // With either atom unknown no message could match, so the filter is not installed at all.
    if (m_protocols != XCB_ATOM_NONE && m_deleteWindow != XCB_ATOM_NONE)
        qApp->installNativeEventFilter(this);
}

BlockedCloseRequests::~BlockedCloseRequests()
{
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

QList<QWidget*> BlockedCloseRequests::sheetsOver(const QWidget* window)
{
    QList<QWidget*> sheets;
    for (QWidget* each : QApplication::topLevelWidgets()) {
        // Only visible, window-modal top-levels whose parent chain reaches `window`; the window
        // itself is left out.
        if (each != window && each->isVisible() && each->windowModality() == Qt::WindowModal && within(each, window))
            sheets << each;
    }
    // A sheet over a sheet lies in the one below it: the one deeper in goes first.
    auto depth = [](const QWidget* widget) {
        int n = 0;
        for (const QWidget* each = widget->parentWidget(); each; each = each->parentWidget())
            ++n;
        return n;
    };
    // Stable, so sheets of equal depth keep Qt's order. A sheet A on the window (depth 1) under a
    // sheet B on A (depth 2) gives B, then A.
    std::stable_sort(sheets.begin(), sheets.end(),
                     [&](const QWidget* a, const QWidget* b) { return depth(a) > depth(b); });
    return sheets;
}

bool BlockedCloseRequests::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event sent by another client, as a window manager sends this one;
    // masking it out compares the type alone.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_deleteWindow)
        return false;
    QWidget* window = QWidget::find(WId(client->window));
    if (!window || !window->isWindow() || sheetsOver(window).isEmpty())
        return false;
    // Queued so the close runs after the filter returns, outside native event dispatch; the
    // QPointer skips the call if the window is deleted meanwhile. Returning true keeps Qt from
    // seeing the message.
    QMetaObject::invokeMethod(
        qApp,
        [close = m_close, window = QPointer<QWidget>(window)] {
            if (window)
                close(window);
        },
        Qt::QueuedConnection);
    return true;
}
