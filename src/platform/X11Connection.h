#pragma once
#include <memory>
#include <xcb/xcb.h>

class QWidget;

// The program's own X connection when it runs on X11, else null (on the offscreen platform
// Qt answers the X11 interface with a null connection).
xcb_connection_t* X11Connection();

// An xcb reply, which the caller frees with free().
struct TXcbFree {
    void operator()(void* reply) const;
};
template <typename T> using TXcbReply = std::unique_ptr<T, TXcbFree>;

// The atom `name` where the server knows it (another client made it), else XCB_ATOM_NONE:
// a property named by an atom nobody made cannot be set.
xcb_atom_t ExistingAtom(xcb_connection_t* connection, const char* name);

// Names the window class of `window` (X11 WM_CLASS) "LOREWICK", the name that identifies the
// program's main window to other programs. Creates the native window if needed; does nothing
// on platforms that do not name window classes.
void SetInstanceWindowClass(QWidget* window);
