/*
 * Tells whether a compositing manager runs: any platform but X11, or X11 without a connection,
 * counts as compositing; otherwise the answer is whether the selection _NET_WM_CM_S0 has an owner.
 */
#include "WindowCompositing.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

bool desktopCompositesWindows()
{
    if (QGuiApplication::platformName() != u"xcb")
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    // A compositing manager owns the selection _NET_WM_CM_S<screen>; the desktop's windows live on screen 0.
    static constexpr char name[] = "_NET_WM_CM_S0";
    // The atom is only looked up, not created (only_if_exists is 1), so when no manager ever
    // claimed it the reply holds XCB_ATOM_NONE; both replies are freed with free.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}
