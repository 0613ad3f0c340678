#include "common/AtomicFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int RandomLength = 12;
constexpr char TemporaryMark[] = ".save-";

std::string Reason(int error) {
    return std::strerror(error);
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file at the end of a chain of links; a dangling link gives the path it points at.
QByteArray FollowLinks(QByteArray path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size());
        if (length < 0)
            throw ESaveError(Reason(errno));
        target.truncate(length);
        path = target.startsWith('/') ? target : FolderOf(path) + "/" + target;
    }
    throw ESaveError(Reason(ELOOP));
}

QByteArray RandomName() {
    static constexpr char Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name(RandomLength, '\0');
    for (char& c : name)
        c = Alphabet[QRandomGenerator::system()->bounded(int(sizeof(Alphabet) - 1))];
    return name;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ".<name>.save-" followed by 12 letters and digits, for any name.
bool IsSaveTemporary(const QByteArray& entry) {
    const qsizetype mark = entry.size() - RandomLength - qsizetype(sizeof(TemporaryMark) - 1);
    if (!entry.startsWith('.') || mark < 2 ||
        entry.mid(mark, sizeof(TemporaryMark) - 1) != QByteArray(TemporaryMark))
        return false;
    for (char c : entry.mid(entry.size() - RandomLength))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

void SyncFolder(const QByteArray& folder) {
    const int file = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file < 0)
        throw ESaveError(Reason(errno));
    // Some file systems cannot sync a folder (EINVAL); the rename is as safe as they allow.
    const bool synced = ::fsync(file) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(file);
    if (!synced)
        throw ESaveError(Reason(error));
}

} // namespace

// A temporary of ours whose writer is gone: a writer holds a lock on its temporary until it
// ends, so one that can be locked was left by a killed writer. Only our own regular files
// are touched.
void RemoveStaleSaveTemporaries(const QByteArray& folder) {
    DIR* directory = ::opendir(folder.constData());
    if (!directory)
        return;
    const int folderFile = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        if (!IsSaveTemporary(entry->d_name))
            continue;
        const int file =
            ::openat(folderFile, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat opened, named;
        if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) &&
            opened.st_uid == ::geteuid() && ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFile, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named))
            ::unlinkat(folderFile, entry->d_name, 0);
        ::close(file);
    }
    ::closedir(directory);
}

TAtomicFile::TAtomicFile(const QString& path, TLinks links) {
    FTarget = QFile::encodeName(path);
    if (links == TLinks::ReplaceLinkTarget)
        FTarget = FollowLinks(FTarget);
    FFolder = FolderOf(FTarget);
    struct stat old;
    if (::lstat(FTarget.constData(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            throw ESaveError(Reason(EISDIR));
        if (S_ISREG(old.st_mode))
            FMode = old.st_mode & 07777;
    }
    RemoveStaleSaveTemporaries(FFolder);
    CreateTemporary();
}

TAtomicFile::~TAtomicFile() {
    Discard();
}

void TAtomicFile::CreateTemporary() {
    const QByteArray prefix = FFolder + "/." + NameOf(FTarget) + TemporaryMark;
    for (int attempt = 0; attempt < 100; ++attempt) {
        FTemporary = prefix + RandomName();
        // A new file gets the usual permissions (0666 less the umask); one that replaces a
        // file gets that file's permissions at Commit and is private until then.
        FFile = ::open(FTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       FMode < 0 ? 0666 : 0600);
        if (FFile < 0) {
            if (errno == EEXIST)
                continue;
            FTemporary.clear();
            throw ESaveError(Reason(errno));
        }
        // Locked for as long as we write, so a concurrent save does not take it for stale;
        // if one removed it before the lock was ours, start again with a new name.
        struct stat opened, named;
        if (::flock(FFile, LOCK_EX) == 0 && ::fstat(FFile, &opened) == 0 &&
            ::lstat(FTemporary.constData(), &named) == 0 && SameFile(opened, named))
            return;
        ::close(FFile);
        FFile = -1;
    }
    FTemporary.clear();
    throw ESaveError(Reason(EEXIST));
}

void TAtomicFile::Write(const char* data, qint64 size) {
    if (FFile < 0)
        throw ESaveError(Reason(EBADF));
    while (size > 0) {
        const ssize_t written = ::write(FFile, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Fail(written < 0 ? errno : ENOSPC);
        data += written;
        size -= written;
    }
}

void TAtomicFile::Commit() {
    if (FFile < 0)
        throw ESaveError(Reason(EBADF));
    if ((FMode >= 0 && ::fchmod(FFile, static_cast<mode_t>(FMode)) != 0) || ::fsync(FFile) != 0)
        Fail(errno);
    const int file = FFile;
    FFile = -1;
    if (::close(file) != 0)
        Fail(errno);
    if (::rename(FTemporary.constData(), FTarget.constData()) != 0)
        Fail(errno);
    FTemporary.clear();
    SyncFolder(FFolder);
}

void TAtomicFile::Fail(int error) {
    Discard();
    throw ESaveError(Reason(error));
}

void TAtomicFile::Discard() {
    if (FFile >= 0) {
        ::close(FFile);
        FFile = -1;
    }
    if (!FTemporary.isEmpty()) {
        ::unlink(FTemporary.constData());
        FTemporary.clear();
    }
}
