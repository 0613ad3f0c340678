#pragma once
#include <QString>

class QWidget;

// The "About" box: the program's version, its licence, the data folder in use and the number
// of cards it holds.
QString AboutText(int cardCount);

// Shows the box over `parent` without blocking (window-modal); it is freed when closed.
void ShowAbout(QWidget* parent, int cardCount);
