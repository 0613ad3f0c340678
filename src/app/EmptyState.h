#pragma once
#include <string>

class QAbstractScrollArea;

// What the main window shows where its card list would be, and what "-print" writes to
// standard error, when the data folder gives no cards: which folder was used, what is wrong
// (`loadError`, the load's error message, UTF-8; empty when the database loaded but holds no
// cards), and how to import. UTF-8, lines separated by "\n".
std::string EmptyStateText(const std::string& loadError);

// Shows `text` (UTF-8; empty hides it) in the list's viewport, where its rows would be,
// word-wrapped and selectable so the import command can be copied.
void ShowEmptyState(QAbstractScrollArea& list, const std::string& text);
