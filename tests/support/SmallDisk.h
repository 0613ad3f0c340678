#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A full disk, two ways. As root (CI) a small tmpfs of its own, mounted while the object lives,
// which fills up like a real disk. Without root, RLIMIT_FSIZE on a child process
// (FileSizeLimit), whose writes beyond the limit then fail with EFBIG.

class TSmallDisk {
public:
    explicit TSmallDisk(int kilobytes) {
        if (::geteuid() != 0)
            return;
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        FMounted = ::mount("tmpfs", QFile::encodeName(FFolder.path()).constData(), "tmpfs", 0,
                           options.constData()) == 0;
    }
    ~TSmallDisk() {
        if (FMounted)
            ::umount2(QFile::encodeName(FFolder.path()).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    bool Mounted() const { return FMounted; }
    QString Path() const { return FFolder.path(); }

    qint64 Free() const {
        struct statvfs info;
        if (::statvfs(QFile::encodeName(Path()).constData(), &info) != 0)
            return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }

    // Takes space with a filler file until at most `bytes` are left free (whole pages).
    void LeaveFree(qint64 bytes) {
        QFile filler(Path() + "/.filler");
        ASSERT_TRUE(filler.open(QIODevice::Append));
        const QByteArray page(4096, 'f');
        while (Free() > bytes && filler.write(page) == page.size())
            filler.flush();
    }
    void Unfill() { QFile::remove(Path() + "/.filler"); }

private:
    QTemporaryDir FFolder;
    bool FMounted = false;
};

// Makes a QProcess's child unable to write files beyond `bytes`: its writes fail with EFBIG
// instead of the signal killing it.
inline void FileSizeLimit(QProcess& process, rlim_t bytes) {
    process.setChildProcessModifier([bytes] {
        const struct rlimit limit { bytes, bytes };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
    });
}

// The names in `folder` other than `expected`: temporaries a writer left behind.
inline QStringList LeftOver(const QString& folder, const QStringList& expected) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        names.removeAll(name);
    names.removeAll(".filler");
    return names;
}
