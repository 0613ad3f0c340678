#pragma once

// Whether the program runs as a Wayland client. There a program cannot place its windows, grab
// keys, or read a selection without the keyboard focus.
bool OnWayland();
