/*
 * Reads files whole only after checking, on the opened descriptor, that they are regular files
 * within a size limit. OpenRegularFile opens the path without blocking, checks type and size with
 * fstat, restores blocking mode and hands the descriptor to the QFile. ReadRegularFile builds on
 * it, reads at most one byte past the limit, and turns every failure into EFOpenError.
 */
#include "common/InputFile.h"

#include "common/ExtUtils.h"
#include "common/FileNames.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string SizeText(qint64 bytes) {
    // 268435456 gives "256 MiB" and 2048 gives "2 KiB"; 1536 is not a whole KiB, so it gives "1536
    // bytes".
    if (bytes % (qint64(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

bool OpenRegularFile(QFile& file, qint64 maxSize, std::string& reason) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int handle = ::open(QFile::encodeName(file.fileName()).constData(),
                              O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info;
    // fstat on the handle checks the very file that was opened, not whatever the path names later.
    if (::fstat(handle, &info) != 0)
        reason = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        reason = "The file is not a regular file.";
    else if (info.st_size > maxSize)
        reason = "The file is larger than " + SizeText(maxSize) + ".";
    else if (::fcntl(handle, F_SETFL, 0) != 0)
        reason = std::strerror(errno);
    else if (file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    else
        reason = file.errorString().toStdString();
    ::close(handle);
    return false;
}

QByteArray ReadRegularFile(const std::string& fileName, qint64 maxSize) {
    QFile file(FileNameToQString(fileName));
    std::string reason;
    if (!OpenRegularFile(file, maxSize, reason))
        throw EFOpenError(fileName, reason);
    // A file that grows while it is read still stops at the limit.
    const QByteArray content = file.read(std::min(file.size(), maxSize) + 1);
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(fileName, file.errorString().toStdString());
    // More than maxSize bytes arrived, so the file grew past the limit after fstat.
    if (content.size() > maxSize)
        throw EFOpenError(fileName, "The file is larger than " + SizeText(maxSize) + ".");
    return content;
}
