/*
 * Compares the X client that owns PRIMARY with the client of the window named in the root's
 * _NET_ACTIVE_WINDOW property, matching the client part of their resource ids. Each query waits
 * for its reply on the shared connection, and any missing piece yields false.
 */
#include "platform/SelectionOwner.h"
#include "platform/X11Connection.h"

namespace {

xcb_window_t ActiveWindow(xcb_connection_t* connection, xcb_window_t root) {
    // Without this atom there is no property to read, so no active window is reported.
    const xcb_atom_t atom = ExistingAtom(connection, "_NET_ACTIVE_WINDOW");
    if (atom == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    const TXcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, atom, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // The value must hold at least one 32-bit window id (4 bytes); an empty or differently
    // formatted property counts as no active window.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(property.get()));
}

xcb_window_t PrimaryOwner(xcb_connection_t* connection) {
    const TXcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, XCB_ATOM_PRIMARY), nullptr));
    return owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
}

} // namespace

bool PrimaryBelongsToActiveWindow() {
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const xcb_window_t owner = PrimaryOwner(connection);
    const xcb_window_t active = ActiveWindow(connection, root);
    if (owner == XCB_WINDOW_NONE || active == XCB_WINDOW_NONE)
        return false;
    // The server gives every client one block of resource ids: the bits outside the mask name
    // the client, whichever of its windows owns the selection.
    const uint32_t client = ~setup->resource_id_mask;
    return (owner & client) == (active & client);
}
