#pragma once

// Whether the program runs as a Wayland client. There a program cannot place its windows, grab
// keys, or read a selection without the keyboard focus.
bool OnWayland();

// Whether the notification area is a StatusNotifierItem host on the session bus (KDE Plasma,
// GNOME with the AppIndicator extension), which Qt then serves the tray icon to. Such a tray
// reports a click as an activation and knows no double click; an XEmbed tray reports both.
bool StatusNotifierTray();
