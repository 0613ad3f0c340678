#pragma once
#include <xcb/xcb.h>

// The program's own X connection when it runs on X11, else null (on the offscreen platform
// Qt answers the X11 interface with a null connection).
xcb_connection_t* X11Connection();
