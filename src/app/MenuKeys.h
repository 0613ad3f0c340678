#pragma once

class QMenuBar;

// The keyboard's way into a window's menu bar: the titles' accelerators (their "&" letters)
// are underlined only while Alt is held, and F10 opens the first menu.
void UseMenuKeys(QMenuBar* bar);
