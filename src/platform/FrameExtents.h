#pragma once
#include <QMargins>
#include <Qt>
#include <memory>
#include <optional>

class QWindow;

// The frame a window manager will put around a window that is not shown yet, on X11 window
// managers that estimate it (_NET_REQUEST_FRAME_EXTENTS). Knowing it early lets a window that
// keeps its outer size be shown at its final client size at once, instead of being resized
// once the window manager has framed it.
//
// The question is asked for a stand-in window of the same kind, never shown, so the window
// itself is made only when it is shown, at its final size.
class TFrameExtents {
public:
    // Asks for the frame of a window with `flags`. Asks nothing off X11 or where the window
    // manager does not estimate frames.
    explicit TFrameExtents(Qt::WindowFlags flags);
    ~TFrameExtents();

    // The frame in logical pixels at `ratio` device pixels each, once the window manager has
    // answered; nothing before, or where nothing was asked.
    std::optional<QMargins> Answer(qreal ratio) const;

private:
    std::unique_ptr<QWindow> FStandIn;
};
