#pragma once
#include <xcb/xcb.h>

class QWidget;

// The program's own X connection when it runs on X11, else null (on the offscreen platform
// Qt answers the X11 interface with a null connection).
xcb_connection_t* X11Connection();

// Names the window class of `window` (X11 WM_CLASS) "LOREWICK", the name that identifies the
// program's main window to other programs. Creates the native window if needed; does nothing
// on platforms that do not name window classes.
void SetInstanceWindowClass(QWidget* window);
