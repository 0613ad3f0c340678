/*
 * Asks an X11 window manager, through _NET_REQUEST_FRAME_EXTENTS, for the frame it would give a
 * window that is never shown. The constructor creates a native window with the given flags and
 * sends the request; Answer later reads the _NET_FRAME_EXTENTS property the manager sets on that
 * window and converts it to logical pixels.
 */
#include "platform/FrameExtents.h"
#include "platform/X11Connection.h"

#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

xcb_window_t Root(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Whether the running window manager lists `atom` among what it supports.
bool Supported(xcb_connection_t* connection, xcb_atom_t atom) {
    // _NET_SUPPORTED on the root lists atoms; up to 4096 are read, since the length argument
    // counts 32-bit units.
    const xcb_atom_t supported = ExistingAtom(connection, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || atom == XCB_ATOM_NONE)
        return false;
    const TXcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, false, Root(connection), supported, XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!property || property->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
    const int count = xcb_get_property_value_length(property.get()) / 4;
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

// With 3 device pixels at ratio 2, 1.5 rounds to 2.
int Logical(uint32_t devicePixels, qreal ratio) {
    return static_cast<int>(std::lround(devicePixels / ratio));
}

} // namespace

TFrameExtents::TFrameExtents(Qt::WindowFlags flags) {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    const xcb_atom_t request = ExistingAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (!Supported(connection, request))
        return;
    // Made with the same flags, the stand-in carries the same decoration hints.
    FStandIn = std::make_unique<QWindow>();
    FStandIn->setFlags(flags);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // winId creates the native window without showing it, and the request needs that window to
    // name.
    message.window = static_cast<xcb_window_t>(FStandIn->winId());
    message.type = request;
    // A message for the window manager goes to the root with both substructure masks, as EWMH
    // requires.
    xcb_send_event(connection, false, Root(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

TFrameExtents::~TFrameExtents() = default;

// Gives nothing until the manager has set the property; the caller may ask again later.
std::optional<QMargins> TFrameExtents::Answer(qreal ratio) const {
    xcb_connection_t* connection = X11Connection();
    if (!connection || !FStandIn)
        return std::nullopt;
    const xcb_atom_t extents = ExistingAtom(connection, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE)
        return std::nullopt;
    const TXcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, false, static_cast<xcb_window_t>(FStandIn->winId()), extents,
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    // Requires exactly four 32-bit values, 16 bytes.
    if (!property || property->format != 32 ||
        xcb_get_property_value_length(property.get()) != 4 * 4)
        return std::nullopt;
    // Left, right, top, bottom, in the screen's pixels.
    const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
    // QMargins takes left, top, right, bottom, hence the reordering.
    return QMargins(Logical(sides[0], ratio), Logical(sides[2], ratio), Logical(sides[1], ratio),
                    Logical(sides[3], ratio));
}
