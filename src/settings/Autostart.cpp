/*
 * Writes and removes the login-autostart desktop entry. WriteEntry builds the entry text and
 * writes it through an atomic file. For Exec, the executable path is quoted as an argument first
 * and then escaped as a value; TryExec gets only the value escapes. DeleteEntry unlinks the entry,
 * and both report failure with one shared message prefix.
 */
#include "settings/Autostart.h"

#include "common/AtomicFile.h"
#include "common/Exception.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

[[noreturn]] void FailToSet(const std::string& reason) {
    throw Exception("Failed to set data for 'Lorewick'. " + reason);
}

// Inside a quoted argument of Exec, these four characters need a backslash.
QString QuoteArgument(const QString& argument) {
    // Example: the path a"b becomes "a\"b" including the outer quotes.
    QString quoted = "\"";
    for (QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// The escapes of every string value of a desktop entry; "%" is a field code, but only in Exec.
QString EscapeValue(const QString& value, bool exec) {
    // Exec goes through both layers, so a backslash in the path doubles twice. For a\b,
    // QuoteArgument gives "a\\b" and this then gives "a\\\\b"; in Exec a % becomes %%.
    QString escaped;
    for (QChar c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '%' && exec)
            escaped += "%%";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

namespace Autostart {

QString FolderPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart";
}

QString EntryPath() {
    return FolderPath() + "/Lorewick.desktop";
}

bool FolderExists() {
    return QDir(FolderPath()).exists();
}

bool EntryExists() {
    return QFile::exists(EntryPath());
}

QString ExecLine(const QString& executablePath) {
    // Quoting comes first and value escaping second, because a reader of the entry undoes the
    // value escapes before it splits the quoted arguments.
    return EscapeValue(QuoteArgument(executablePath) + " /auto", true);
}

QString TryExecLine(const QString& executablePath) {
    return EscapeValue(executablePath, false);
}

void WriteEntry(const QString& executablePath) {
    const QString content = "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Lorewick\n"
                            "Comment=Card reference in the notification area\n"
                            "TryExec=" +
                            TryExecLine(executablePath) +
                            "\n"
                            "Exec=" +
                            ExecLine(executablePath) +
                            "\n"
                            "Terminal=false\n";
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(FolderPath()))
        FailToSet("The folder " + FolderPath().toStdString() + " cannot be made");
    try {
        TAtomicFile file(EntryPath());
        file.Write(content.toUtf8());
        file.Commit();
    } catch (const ESaveError& error) {
        FailToSet(error.Message());
    }
}

void DeleteEntry() {
    // unlink leaves its reason in errno. ENOENT means the entry was already gone and counts as
    // success.
    if (::unlink(QFile::encodeName(EntryPath()).constData()) != 0 && errno != ENOENT)
        FailToSet(std::strerror(errno));
}

} // namespace Autostart
