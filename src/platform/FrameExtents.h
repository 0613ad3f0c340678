#pragma once
#include <QMargins>
#include <optional>

class QWidget;

// The frame a window manager will put around a window that is not shown yet, on X11 window
// managers that estimate it (_NET_REQUEST_FRAME_EXTENTS). Knowing it early lets a window that
// keeps its outer size be shown at its final client size at once, instead of being resized
// once the window manager has framed it.

// Makes the native window of `window` and asks the window manager for its frame. Does nothing
// elsewhere, or where the window manager does not estimate frames.
void RequestFrameExtents(QWidget& window);

// The frame of `window` in its logical pixels, once the window manager has told it; nothing
// before, or where frames are not told this way.
std::optional<QMargins> FrameExtents(const QWidget& window);
