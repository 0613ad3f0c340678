#pragma once
#include <string>

class QWidget;

// Settings that could not be written at the start (a read-only configuration folder, a full
// disk) do not stop the program: it runs with what it read, or the defaults, and says so once,
// on standard error and in a note that does not wait for an answer. `failure` is the save's
// message, with the system's reason. The next save (the preferences) tries again.
void ShowSettingsNotSaved(QWidget* parent, const std::string& failure);
