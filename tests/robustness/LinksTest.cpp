// No writes outside the target: a link planted where an output goes is replaced by the new
// file, and temporary names cannot be foreseen. Only the user's own settings file, which a
// dotfile manager may link, keeps its link; the file it leads to is replaced.
#include "ProgramRuns.h"

#include "data/Data.h"
#include "support/ConfigHome.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QByteArray VictimContent = "the victim's own file\n";

// A file outside the data folder and a link to it at `linkPath`.
QString PlantLink(const QString& root, const QString& linkPath) {
    const QString victim = root + "/victim";
    WriteFile(victim, VictimContent);
    QDir().mkpath(QFileInfo(linkPath).path());
    EXPECT_TRUE(QFile::link(victim, linkPath));
    return victim;
}

} // namespace

// Card text from a copied data folder used to reach whatever "oracle.xml" linked to.
TEST(Links, ImportReplacesALinkedOutputInsteadOfWritingThroughIt) {
    QTemporaryDir root;
    const QString dataDir = root.path() + "/Data/";
    WriteSources(dataDir, 1);
    const QString victim = PlantLink(root.path(), dataDir + "oracle.xml");

    ASSERT_EQ(RunProgram({"-import", "-data", dataDir}).ExitCode, 0);
    EXPECT_EQ(ReadFile(victim), VictimContent);
    EXPECT_FALSE(QFileInfo(dataDir + "oracle.xml").isSymLink());
    EXPECT_TRUE(ReadFile(dataDir + "oracle.xml").startsWith("<table>"));
}

// -pack once wrote "ARCHIVE.<pid>.packing", opened truncating and following links: links
// planted for the next process numbers made it overwrite files of the one running it.
TEST(Links, PackFollowsNoPlantedLinkAndReplacesALinkedArchive) {
    QTemporaryDir root;
    WriteFile(root.path() + "/pictures/W.gif", "picture");
    const QString archive = root.path() + "/Data/Images";
    const QString victim = PlantLink(root.path(), archive);
    for (pid_t pid = ::getpid(); pid < ::getpid() + 400; ++pid)
        QFile::link(victim, archive + "." + QString::number(pid) + ".packing");

    ASSERT_EQ(RunProgram({"-pack", root.path() + "/pictures", archive}).ExitCode, 0);
    EXPECT_EQ(ReadFile(victim), VictimContent);
    EXPECT_FALSE(QFileInfo(archive).isSymLink());
    EXPECT_TRUE(ReadFile(archive).contains("W.gif"));
}

TEST(Links, LinkedSettingsFileKeepsItsLinkAndTheAutostartEntryIsReplaced) {
    TConfigHome config;
    QTemporaryDir dotfiles;
    const QString kept = dotfiles.path() + "/Lorewick.conf";
    WriteFile(kept, "OpenShortCut=s:F6\n");
    QDir().mkpath(config.Path() + "/Lorewick");
    ASSERT_TRUE(QFile::link(kept, config.SettingsPath()));
    QDir().mkpath(config.Path() + "/autostart");
    const QString victim = PlantLink(dotfiles.path(), config.EntryPath());

    const TSettings settings = LoadSettings(); // incomplete: everything is written back
    EXPECT_EQ(settings.OpenShortCut, "F6");
    EXPECT_TRUE(QFileInfo(config.SettingsPath()).isSymLink());
    EXPECT_TRUE(ReadFile(kept).contains("\nSearchShortCut=s:Ctrl+Shift+`\n"));
    EXPECT_EQ(QDir(dotfiles.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Lorewick.conf", "victim"}))
        << "a temporary file is left beside the linked settings";
    EXPECT_EQ(ReadFile(victim), VictimContent);
    EXPECT_FALSE(QFileInfo(config.EntryPath()).isSymLink());
    EXPECT_TRUE(ReadFile(config.EntryPath()).startsWith("[Desktop Entry]\n"));
}
