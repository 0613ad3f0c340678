#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// What a short-lived process read on a Wayland desktop while it held the keyboard focus.
struct TFocusedSelection {
    // The primary selection's text when there is one, else the clipboard's; at most the
    // requested number of bytes of UTF-8.
    QString Text;
    // An xdg-activation token that lets another process of ours raise its window; empty when
    // the compositor gives none.
    QByteArray ActivationToken;
};

// On Wayland only the program with the keyboard focus may read the selections. This connects
// to the Wayland display on a connection of its own, shows a tiny transparent window for as
// long as the read takes, waits (at most `timeoutMs`) for the focus the compositor gives a new
// window, and reads the primary selection first, else the clipboard. Null when no Wayland
// display can be reached; an empty text when the focus never came or nothing holds text.
std::optional<TFocusedSelection> ReadSelectionWithFocus(int maxBytes, int timeoutMs = 3000);
