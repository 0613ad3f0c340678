// "-import" without "-data" in a portable copy (a "Data" folder beside the program) wrote the
// user's folder, which the program never reads there, and said nothing.
#include "ProgramRuns.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(ImportFolder, APortableCopyImportsIntoItsOwnFolderOrSaysWhatShadowsTheImport) {
    if (!CanActAsOtherUser())
        GTEST_SKIP() << "a folder the program cannot write needs another user: root and setpriv";
    QTemporaryDir root;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString app = root.path() + "/app", portable = app + "/Data/";
    const QString user = root.path() + "/home/lorewick/Data/";
    QDir().mkpath(app);
    ASSERT_TRUE(QFile::copy(Program, app + "/lorewick"));
    WriteSources(portable, 1);
    WriteSources(user, 1);
    GiveToOtherUser(root.path() + "/home");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", root.path() + "/home");
    environment.insert("HOME", root.path() + "/home");
    environment.insert("XDG_CONFIG_HOME", root.path() + "/home/config");

    // The portable folder can be written (by root): the import goes there, the folder read.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(app + "/lorewick", {"-import"});
    const TRunResult own = WaitForRun(process, 60000);
    EXPECT_EQ(own.ExitCode, 0) << own.Errors.toStdString();
    EXPECT_TRUE(own.Output.startsWith(portable + "oracle.xml: ")) << own.Output.toStdString();
    EXPECT_TRUE(own.Errors.isEmpty()) << own.Errors.toStdString();
    EXPECT_FALSE(QFile::exists(user + "oracle.xml"));

    // Another user cannot write it: the import goes to that user's folder and says that the
    // portable folder comes first.
    QProcess other;
    other.setProcessEnvironment(environment);
    other.start("setpriv",
                {QString("--reuid=%1").arg(OtherUid), QString("--regid=%1").arg(OtherUid),
                 "--clear-groups", app + "/lorewick", "-import"});
    const TRunResult shadowed = WaitForRun(other, 60000);
    EXPECT_EQ(shadowed.ExitCode, 0) << shadowed.Errors.toStdString();
    EXPECT_TRUE(shadowed.Output.startsWith(user + "oracle.xml: ")) << shadowed.Output.toStdString();
    EXPECT_EQ(shadowed.Errors, "The database was written to " + user + ", but the program reads " +
                                   portable + ", which comes first; start it with -data " + user +
                                   "\n");
}
