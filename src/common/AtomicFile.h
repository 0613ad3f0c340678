#pragma once
#include "common/Exception.h"

#include <QByteArray>
#include <QString>

// A failed save. The message is the system's reason ("No space left on device"); each writer
// puts it into its own error text.
class ESaveError : public Exception {
public:
    explicit ESaveError(std::string reason) : Exception(std::move(reason)) {}
};

// Replaces a file whole or not at all. The content goes to a new temporary file beside the
// target (".<name>.save-" and 12 random letters and digits, created exclusively, never
// following a link); Commit checks that every byte reached the disk, renames the temporary
// over the target and syncs the folder, so after a crash, a full disk or a kill the target
// holds either the old or the new content.
// A failure raises ESaveError and leaves the old file byte for byte; the temporary is removed
// then, and also when the object is destroyed without Commit. Temporaries that a killed
// writer left behind are removed by the next save into the same folder, whatever its target.
class TAtomicFile {
public:
    enum class TLinks {
        // A link at the target is replaced by a regular file; what it pointed at is untouched.
        ReplaceLink,
        // The file at the end of the link chain is replaced, and the links stay (a settings
        // file that a dotfile manager links from elsewhere).
        ReplaceLinkTarget,
    };

    explicit TAtomicFile(const QString& path, TLinks links = TLinks::ReplaceLink);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    void Write(const char* data, qint64 size);
    void Write(const QByteArray& data) { Write(data.constData(), data.size()); }
    void Commit();

    // The file that Commit replaces: the path given, or the end of its link chain.
    const QByteArray& TargetPath() const { return FTarget; }

private:
    void CreateTemporary();
    [[noreturn]] void Fail(int error);
    void Discard();

    QByteArray FTarget;
    QByteArray FFolder;
    QByteArray FTemporary;
    int FFile = -1;
    int FMode = -1; // the old file's permissions, or -1 for a new file
};

// Removes the temporaries of saves into `folder` (a path in the system's bytes) whose writers
// were killed: our own regular files that no writer holds locked. A save killed part way (the
// settings, "-pack" to a path never written again) leaves no copy behind for ever.
void RemoveStaleSaveTemporaries(const QByteArray& folder);
