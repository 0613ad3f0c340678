#include "platform/RuntimeFolder.h"

#include "common/Exception.h"
#include "common/Win1252.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names that another user may take before us; past these the start gives up and says so.
const int FallbackNames = 16;

QStringList FallbackCandidates(const QString& temporary) {
    const QString first = temporary + QString("/lorewick-%1").arg(geteuid());
    QStringList candidates{first};
    for (int i = 1; i < FallbackNames; ++i)
        candidates.append(first + QString("-%1").arg(i));
    return candidates;
}

QString PrivateTempFolder(const QString& temporary) {
    const QStringList candidates = FallbackCandidates(temporary);
    // A folder of ours made at an earlier start comes first, even when a name before it was
    // freed since: a start must not make a new folder beside a running instance's.
    for (const QString& candidate : candidates)
        if (IsPrivateFolder(candidate))
            return candidate;
    for (const QString& candidate : candidates) {
        const QByteArray path = QFile::encodeName(candidate);
        if (mkdir(path.constData(), 0700) == 0)
            chmod(path.constData(), 0700); // whatever the umask took away
        else if (errno != EEXIST)
            throw Exception(
                QStringToAnsi(QString("Cannot create the folder %1: %2")
                                  .arg(candidate, QString::fromLocal8Bit(std::strerror(errno)))));
        // Also when a simultaneous start made it a moment ago.
        if (IsPrivateFolder(candidate))
            return candidate;
    }
    throw Exception(QStringToAnsi(
        QString("Found no private folder for the single-instance socket: %1 to %2 belong to "
                "other users or are not folders with mode 0700")
            .arg(candidates.first(), candidates.last())));
}

} // namespace

bool IsPrivateFolder(const QString& path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 0777) == 0700;
}

std::optional<QString> FindRuntimeFolder(QString& failure) {
    // Cleaned first: a trailing "/" would make lstat follow a link.
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime))
        return runtime;
    // $TMPDIR may name a folder that is gone or read-only: the system's one is tried next.
    QStringList temporaries{QDir::tempPath()};
    if (QDir::cleanPath(QDir::tempPath()) != "/tmp")
        temporaries << "/tmp";
    QStringList failures;
    for (const QString& temporary : temporaries) {
        try {
            return PrivateTempFolder(temporary);
        } catch (const Exception& error) {
            failures << AnsiToQString(error.Message());
        }
    }
    failure = failures.join("; ");
    return std::nullopt;
}

QString RuntimeFolder() {
    QString failure;
    if (const std::optional<QString> folder = FindRuntimeFolder(failure))
        return *folder;
    throw Exception(QStringToAnsi(failure));
}
