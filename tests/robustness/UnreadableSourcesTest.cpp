// "-pack" over a folder it cannot read wholly: before, it packed what it could read and
// replaced a complete archive by a smaller one (then by an empty one), with status 0.
#include "ProgramRuns.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Three files at three depths, so that each unreadable level in the cases below hides at least one
// of them; a readable pack of this folder reports 3 entries.
void MakeSourceFolder(const QString& source) {
    QDir().mkpath(source + "/sub/deep");
    WriteFile(source + "/a.gif", "a");
    WriteFile(source + "/sub/b.gif", "b");
    WriteFile(source + "/sub/deep/c.gif", "c");
}

} // namespace

TEST(UnreadableSources, PackFailsNamingTheFolderAndKeepsTheOldArchive) {
    // Permission bits do not stop root from reading, so the packs run as another user.
    if (!CanActAsOtherUser())
        GTEST_SKIP() << "reading as another user needs root and setpriv";
    struct TCase {
        const char* Name;
        const char* Unreadable; // below the source folder; empty for the folder itself
        const char* Named;      // in the message
        const char* Reason;
    };
    // A null Unreadable selects the dangling link case instead of a chmod.
    const TCase cases[] = {
        {"the folder", "", "source", "Permission denied"},
        {"a subfolder", "/sub", "source/sub", "Permission denied"},
        {"a deeper one", "/sub/deep", "source/sub/deep", "Permission denied"},
        {"a dangling link", nullptr, "source/sub/gone.gif", "No such file or directory"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir root;
        // QTemporaryDir creates its folder with mode 0700, which would keep the other user out of
        // everything below it.
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        const QString source = root.path() + "/source", archive = root.path() + "/Images";
        MakeSourceFolder(source);
        GiveToOtherUser(root.path());
        const TRunResult first = RunAsOtherUser({"-pack", source, archive});
        ASSERT_EQ(first.ExitCode, 0) << first.Errors.toStdString();
        EXPECT_EQ(first.Output, archive + ": 3 entries\n");
        // These bytes are what the failing pack must leave untouched.
        const QByteArray complete = ReadFile(archive);

        // The link points at a name that is never created, so following it fails with "No such
        // file or directory".
        if (c.Unreadable)
            ASSERT_EQ(::chmod(QFile::encodeName(source + c.Unreadable).constData(), 0), 0);
        else
            ASSERT_TRUE(QFile::link(root.path() + "/nowhere", source + "/sub/gone.gif"));
        const TRunResult run = RunAsOtherUser({"-pack", source, archive});
        EXPECT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Output.isEmpty()) << run.Output.toStdString();
        // The closing quote pins the end of the path: "source/sub\"" does not match inside
        // "source/sub/deep\"", so each case must name exactly its own level.
        EXPECT_TRUE(run.Errors.contains(root.path() + "/" + c.Named + "\""))
            << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(c.Reason)) << run.Errors.toStdString();
        EXPECT_EQ(ReadFile(archive), complete);
        // QDir::Hidden also lists dot files, so a temporary left next to the archive under any
        // name makes this list longer than the two expected entries.
        EXPECT_EQ(
            QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"Images", "source"}))
            << "no temporary stays behind";
        if (c.Unreadable) // so the folder can be removed
            ::chmod(QFile::encodeName(source + c.Unreadable).constData(), 0755);
    }
}
