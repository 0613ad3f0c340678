#pragma once
#include <QByteArray>

class QWindow;

// Asks a Wayland compositor to activate `window` with an xdg-activation token that another
// process was given while it had the focus (the "-search" process), so that the window comes
// to the front although this process has had no input. Does nothing without a token, without
// Wayland, or where the compositor has no xdg-activation.
void ActivateWithToken(QWindow* window, const QByteArray& token);
