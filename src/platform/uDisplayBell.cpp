#include "platform/uDisplayBell.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
// The header names a member "explicit", a word of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ZMDisplayBell {

bool Ring(const char *soundName)
{
    // The offscreen platform answers as X11 too, without a connection.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return false;
    const std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> use(
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                    nullptr),
        &std::free);
    if (!use || !use->supported)
        return false;
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> name(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(soundName)), soundName), nullptr),
        &std::free);
    if (!name)
        return false;
    // The keyboard's default bell at its own volume, sounded and announced.
    xcb_xkb_bell(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_BELL_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID, 0, 0, 0, 0, 0,
                 name->atom, XCB_WINDOW_NONE);
    xcb_flush(connection);
    return true;
}

} // namespace ZMDisplayBell
