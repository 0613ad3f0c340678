#pragma once
#include <QByteArray>
#include <QString>
#include <string>

class QFile;

// Files read whole are checked before anything is read: only a regular file within a size
// limit is opened, so a FIFO, a device or a link to /dev/zero ends in a clear error instead
// of a hang or an endless read.

// The limit for the import sources and the database files.
constexpr qint64 MaxInputFileSize = qint64(256) << 20;

// Opens `file` (by its file name) for reading when it is a regular file of at most `maxSize`
// bytes; never blocks on a FIFO. False with `reason` set otherwise ("The file is not a
// regular file.", "The file is larger than 256 MiB.", or the system's reason).
bool OpenRegularFile(QFile& file, qint64 maxSize, std::string& reason);

// The whole content of such a file. Raises EFOpenError ("Cannot open file "name". reason").
QByteArray ReadRegularFile(const std::string& fileName, qint64 maxSize);
