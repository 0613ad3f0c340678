#pragma once
#include <QString>

// The program's entry in the desktop's list of programs started at login:
// $XDG_CONFIG_HOME/autostart/Lorewick.desktop (default ~/.config). Its Exec line starts the
// program with the switch "/auto"; its TryExec names the program, so that an entry left behind
// by a removed program is skipped. Only the entry's presence counts; its content is never read.
namespace Autostart {

QString FolderPath();
QString EntryPath();

bool FolderExists();
bool EntryExists();
// Writes the entry atomically (a link there is replaced by the file), creating the folder;
// fails with "Failed to set data for 'Lorewick'. " and the system's reason when it cannot be
// written.
void WriteEntry(const QString& executablePath);
// Removes the entry; a missing entry is no error. Fails like WriteEntry when it stays.
void DeleteEntry();

// The TryExec value: the desktop skips the entry once the program is removed.
QString TryExecLine(const QString& executablePath);
// The Exec value that runs `executablePath` with "/auto", quoted and escaped for a desktop entry.
QString ExecLine(const QString& executablePath);

} // namespace Autostart
