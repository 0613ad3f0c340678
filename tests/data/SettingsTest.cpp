/*
 * Tests LoadSettings and SaveSettings against a settings file and an autostart entry in a fresh
 * configuration folder provided by TConfigHome. Values are stored one per line as
 * "Name=kind:value", where kind s holds text and kind d a number. A settings file missing any
 * value counts as incomplete, as does an absent autostart folder. Either way, LoadSettings fills
 * missing values with defaults and writes the whole file back. Errors come back as Exception
 * messages read through MessageOf.
 */
#include "common/Exception.h"
#include "data/Data.h"
#include "support/ConfigHome.h"
#include "support/Raised.h"
#include "support/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets an empty configuration folder of its own as $XDG_CONFIG_HOME.
class Settings : public testing::Test {
protected:
    QString SettingsPath() const { return FConfigHome.SettingsPath(); }
    QString EntryPath() const { return FConfigHome.EntryPath(); }

    // All three values are present, so the file is complete. The hand comment reveals whether the
    // file was rewritten.
    void WriteAllValues() {
        WriteFile(SettingsPath(), "# kept by hand\n"
                                  "OpenShortCut=s:^F5\n"
                                  "SearchShortCut=s:\n"
                                  "UseInsInsShortCut=d:7\n");
    }
    // Without this folder, settings count as incomplete even when every value is present.
    void MakeAutostartFolder() { QDir().mkpath(FConfigHome.Path() + "/autostart"); }
    // The entry expected for this test executable is its quoted path followed by /auto.
    QByteArray CurrentExecLine() const {
        return "Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\" /auto\n";
    }

    TConfigHome FConfigHome;
};

// The exact text written from defaults: the header, then the values in this order.
const QByteArray DefaultFile = "# Lorewick settings\n"
                               "OpenShortCut=s:Ctrl+`\n"
                               "SearchShortCut=s:Ctrl+Shift+`\n"
                               "UseInsInsShortCut=d:1\n";

} // namespace

TEST_F(Settings, FirstStartWritesTheDefaultsAndTheAutostartEntry) {
    const TSettings settings = LoadSettings();
    EXPECT_TRUE(settings.AutoRun);
    EXPECT_EQ(settings.OpenShortCut, "Ctrl+`");
    EXPECT_EQ(settings.SearchShortCut, "Ctrl+Shift+`");
    EXPECT_TRUE(settings.UseInsInsShortCut);
    // A first start writes exactly the defaults.
    EXPECT_EQ(ReadFile(SettingsPath()), DefaultFile);
    EXPECT_TRUE(ReadFile(EntryPath()).contains(CurrentExecLine()));
}

TEST_F(Settings, CompleteSettingsWithoutAutostartEntryAreReadAndNotWritten) {
    WriteAllValues();
    MakeAutostartFolder();
    const QByteArray before = ReadFile(SettingsPath());
    const TSettings settings = LoadSettings();
    EXPECT_FALSE(settings.AutoRun);
    EXPECT_EQ(settings.OpenShortCut, "^F5");
    EXPECT_EQ(settings.SearchShortCut, "");
    EXPECT_TRUE(settings.UseInsInsShortCut); // any non-zero value
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    EXPECT_FALSE(QFile::exists(EntryPath()));
}

// A complete file leaves an existing entry alone even when it points to another executable, and
// the entry alone makes AutoRun true.
TEST_F(Settings, CompleteSettingsKeepAnAutostartEntryOfAnotherPath) {
    WriteAllValues();
    WriteFile(EntryPath(), "[Desktop Entry]\nExec=\"/old/place/lorewick\" /auto\n");
    EXPECT_TRUE(LoadSettings().AutoRun);
    EXPECT_TRUE(ReadFile(EntryPath()).contains("/old/place/"));
}

TEST_F(Settings, MissingValueTakesItsDefaultAndEverythingIsWrittenBack) {
    WriteFile(SettingsPath(), "OpenShortCut=s:Alt+F1\nUseInsInsShortCut=d:0\n");
    WriteFile(EntryPath(), "[Desktop Entry]\nExec=\"/old/place/lorewick\" /auto\n");
    TSettings settings = LoadSettings();
    EXPECT_EQ(settings.SearchShortCut, "Ctrl+Shift+`");
    // The stored values survive the rewrite, and the missing one is written with its default.
    EXPECT_EQ(ReadFile(SettingsPath()), "# Lorewick settings\n"
                                        "OpenShortCut=s:Alt+F1\n"
                                        "SearchShortCut=s:Ctrl+Shift+`\n"
                                        "UseInsInsShortCut=d:0\n");
    // The file was incomplete, so the entry was rewritten for this executable.
    EXPECT_TRUE(ReadFile(EntryPath()).contains(CurrentExecLine())) << "rewritten";

    QFile::remove(EntryPath());
    WriteFile(SettingsPath(), "OpenShortCut=s:Alt+F1\n");
    settings = LoadSettings();
    // The file exists but is incomplete and no entry exists, so AutoRun is false and no entry is
    // created.
    EXPECT_FALSE(settings.AutoRun);
    EXPECT_FALSE(QFile::exists(EntryPath())) << "stays absent";
}

TEST_F(Settings, OldAutostartEntryWithoutSettingsIsRewrittenForThisExecutable) {
    WriteFile(EntryPath(), "[Desktop Entry]\nExec=\"/old/place/lorewick\" /auto\n");
    EXPECT_TRUE(LoadSettings().AutoRun);
    EXPECT_TRUE(ReadFile(EntryPath()).contains(CurrentExecLine()));
}

TEST_F(Settings, MissingAutostartFolderCountsAsIncomplete) {
    WriteAllValues();
    EXPECT_TRUE(LoadSettings().AutoRun);
    EXPECT_TRUE(QFile::exists(EntryPath()));
    // The rewrite replaces the hand-kept comment with the default header.
    EXPECT_FALSE(ReadFile(SettingsPath()).contains("# kept by hand"));
}

TEST_F(Settings, ValueOfTheWrongKindFailsAndLeavesTheFileAlone) {
    // UseInsInsShortCut is stored with kind s where d is required.
    const QByteArray wrong = "OpenShortCut=s:Ctrl+`\nUseInsInsShortCut=s:1\n";
    WriteFile(SettingsPath(), wrong);
    EXPECT_EQ(MessageOf(LoadSettings), "Invalid data type for 'UseInsInsShortCut'");
    EXPECT_EQ(ReadFile(SettingsPath()), wrong);
}

TEST_F(Settings, GarbageIsKeptAsideAndTheDefaultsAreUsed) {
    // The explicit length keeps the embedded zero bytes, which would otherwise end the text early.
    const QByteArray garbage("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    WriteFile(SettingsPath(), garbage);
    const TSettings settings = LoadSettings();
    EXPECT_EQ(settings.OpenShortCut, "Ctrl+`");
    EXPECT_EQ(ReadFile(SettingsPath()), DefaultFile);
    // The unreadable file is kept beside the new one with a ".bad" suffix.
    EXPECT_EQ(ReadFile(SettingsPath() + ".bad"), garbage);
}

TEST_F(Settings, SavingWithoutAutoRunDeletesTheEntry) {
    // Loading first creates the entry, so the save has one to delete.
    LoadSettings();
    TSettings settings;
    settings.AutoRun = false;
    settings.SearchShortCut = "Shift+Ctrl+A";
    SaveSettings(settings);
    EXPECT_FALSE(QFile::exists(EntryPath()));
    // The leading newline makes the check match a whole line.
    EXPECT_TRUE(ReadFile(SettingsPath()).contains("\nSearchShortCut=s:Shift+Ctrl+A\n"));
    SaveSettings(settings); // deleting an absent entry is no error
}

TEST_F(Settings, FailedWriteNamesTheValue) {
    // A file sits where the settings folder belongs, so the first write fails. The message names
    // the first value, OpenShortCut, followed by the system's reason.
    WriteFile(FConfigHome.Path() + "/Lorewick", "a file where the folder belongs");
    EXPECT_EQ(MessageOf(LoadSettings), "Failed to set data for 'OpenShortCut'. Not a directory");
}
