#pragma once
#include <QString>

// Shows `text` as a desktop notification titled "Lorewick", for a start that ends without a
// window: where no notification service answers within a second, nothing shows (the caller
// writes the text to standard error as well).
void ShowDesktopNotice(const QString& text);
