/*
 * Implements the helpers the fuzz targets share. StartQt forces the offscreen platform and creates
 * one application object that is never deleted. WorkDir makes a temporary folder on its first
 * call, caches its path, and registers an exit handler that removes the folder. ClearWorkDir
 * deletes the folder's entries between inputs. Fail prints the broken promise and aborts.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Static storage, because Qt keeps referring to argc and argv for as long as the application
// object lives.
int ArgumentCount = 1;
char ProgramName[] = "lorewick-fuzz";
char* Arguments[] = {ProgramName, nullptr};

// Holds the folder's owner. WorkDir fills it on first use, and the exit handler empties it.
std::unique_ptr<QTemporaryDir>& Folder() {
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

} // namespace

void StartQt(bool gui) {
    // Never a real display, and no fontconfig cache written into the user's home.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (gui)
        new QGuiApplication(ArgumentCount, Arguments);
    else
        new QCoreApplication(ArgumentCount, Arguments);
}

const std::string& WorkDir() {
    // The lambda runs only on the first call, so every later call returns the same path.
    static const std::string path = [] {
        Folder() = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lorewick-fuzz-XXXXXX");
        if (!Folder()->isValid())
            Fail("cannot create a temporary folder");
        // Removed at exit even though the application object is never destroyed.
        std::atexit([] { Folder().reset(); });
        return QFile::encodeName(Folder()->path()).toStdString() + "/";
    }();
    return path;
}

void ClearWorkDir() {
    QDir folder(QFile::decodeName(QByteArray::fromStdString(WorkDir())));
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = folder.filePath(name);
        // A symbolic link to a folder is removed as a link and not followed, so files outside the
        // work folder stay untouched.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

bool FileExists(const std::string& fileName) {
    return QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(fileName)));
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    // Aborting makes libFuzzer record the run as a crash and keep the input that caused it.
    std::abort();
}
