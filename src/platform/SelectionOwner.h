#pragma once

// Whether the PRIMARY selection was made in the program in front: on X11, when the client that
// owns PRIMARY is the client of the active window (`_NET_ACTIVE_WINDOW`). A selection that a
// program in the background holds (a clipboard tool, a window left behind) is not the user's
// current selection. False without X11, without an owner or without an active window.
bool PrimaryBelongsToActiveWindow();
