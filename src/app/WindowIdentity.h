#pragma once
#include <QIcon>

class QApplication;

// Every window of the program carries one identity: the X11 window class "LOREWICK" (the
// main window's, which the launcher's StartupWMClass names, so the desktop groups the card
// windows and the preferences with it) and the program's icon.

// The program's icon in every size rendered at build time from packaging/lorewick.svg.
QIcon ProgramIcon();

// Makes the icon every window's and the launcher's id the program's desktop name (Wayland's
// app id), and names the X11 window class of each top-level window "LOREWICK" as it is shown,
// before the window manager maps it.
void ApplyWindowIdentity(QApplication& application);
