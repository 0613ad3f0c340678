/*
 * Drives the settings file store through its public calls. Values set in memory are written only
 * on Save, in name order below a header line, as "name=s:text" with escapes and UTF-8, or as
 * "name=d:number". Reads check the kind. A file that cannot be parsed is renamed to ".bad" and
 * Open treats it as absent, while the marks a text editor leaves still read. The last two tests
 * check the quoting of the autostart entry's Exec line and its TryExec, and validate the entry
 * when desktop-file-validate is installed.
 */
#include "settings/SettingsStore.h"
#include "common/Exception.h"
#include "settings/Autostart.h"
#include "support/ConfigHome.h"
#include "support/Raised.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SettingsStore : public testing::Test {
protected:
    // The "Lorewick" subfolder does not exist at first, so the first test's Save must create it.
    QString Path() const { return FFolder.path() + "/Lorewick/Lorewick.conf"; }
    QTemporaryDir FFolder;
};

} // namespace

TEST_F(SettingsStore, ValuesKeepTheirKindAcrossSaveAndRead) {
    TSettingsStore store(Path());
    // With no file yet, Open reports false.
    EXPECT_FALSE(store.Open());
    store.SetString("OpenShortCut", "Ctrl+`");
    store.SetString("Odd", "back\\slash\nnew line \xE9"); // Windows-1252 e acute
    store.SetInteger("UseInsInsShortCut", 1);
    store.SetInteger("Negative", -5);
    EXPECT_FALSE(QFile::exists(Path())) << "nothing is written before the save";
    store.Save();
    // The backslash is doubled, the newline becomes "\\n" and é is written as UTF-8; the lines
    // come in name order, not in the order the values were set.
    EXPECT_EQ(ReadFile(Path()), "# Lorewick settings\n"
                                "Negative=d:-5\n"
                                "Odd=s:back\\\\slash\\nnew line \xC3\xA9\n"
                                "OpenShortCut=s:Ctrl+`\n"
                                "UseInsInsShortCut=d:1\n");

    TSettingsStore reread(Path());
    ASSERT_TRUE(reread.Open());
    EXPECT_EQ(reread.ReadString("OpenShortCut"), "Ctrl+`");
    // Reading undoes the escaping and gives back the original single byte for é.
    EXPECT_EQ(reread.ReadString("Odd"), "back\\slash\nnew line \xE9");
    EXPECT_EQ(reread.ReadInteger("UseInsInsShortCut"), 1);
    EXPECT_EQ(reread.ReadInteger("Negative"), -5);
    EXPECT_FALSE(reread.ValueExists("SearchShortCut"));
    // QDir::Files with no Hidden flag lists only visible files, so this checks the visible names
    // in the folder.
    EXPECT_EQ(QDir(FFolder.path() + "/Lorewick").entryList(QDir::Files),
              QStringList{"Lorewick.conf"})
        << "no temporary file is left behind";
}

TEST_F(SettingsStore, ReadingAValueOfAnotherKindFailsWithItsName) {
    // A string stored under an integer name, an integer under a string name, and an unknown kind
    // "x".
    WriteFile(Path(), "UseInsInsShortCut=s:yes\nOpenShortCut=d:3\nFuture=x:something\n");
    TSettingsStore store(Path());
    ASSERT_TRUE(store.Open());
    // A value of unknown kind still counts as present.
    EXPECT_TRUE(store.ValueExists("Future"));
    EXPECT_EQ(MessageOf([&] { store.ReadInteger("UseInsInsShortCut"); }),
              "Invalid data type for 'UseInsInsShortCut'");
    EXPECT_EQ(MessageOf([&] { store.ReadString("OpenShortCut"); }),
              "Invalid data type for 'OpenShortCut'");
    EXPECT_EQ(MessageOf([&] { store.ReadString("Future"); }), "Invalid data type for 'Future'");

    store.SetInteger("UseInsInsShortCut", 0); // values of unknown kinds survive a rewrite
    store.Save();
    // The unknown line is written back as it was read.
    EXPECT_TRUE(ReadFile(Path()).contains("\nFuture=x:something\n"));
}

TEST_F(SettingsStore, UnusableFileIsKeptAsideAndCountsAsNoFile) {
    const QByteArray unusable[] = {
        "garbage without equals sign\n",
        "UseInsInsShortCut=d:one\n",
        "UseInsInsShortCut=d:4294967296\n",
        "OpenShortCut=s:bad escape \\q\n",
        "OpenShortCut=s:\xC3\n", // broken UTF-8
        "Open Short Cut=s:x\n",
        "OpenShortCut=Ctrl+`\n",
        QByteArray("OpenShortCut=s:a\0b\n", 19),
        QByteArray(70 * 1024, '#') + "\n",
    };
    for (const QByteArray& content : unusable) {
        WriteFile(Path(), content);
        TSettingsStore store(Path());
        EXPECT_FALSE(store.Open()) << content.left(40).constData();
        EXPECT_FALSE(QFile::exists(Path()));
        // Open renamed the file to the ".bad" name with its content intact.
        EXPECT_EQ(ReadFile(Path() + ".bad"), content);
        store.SetInteger("UseInsInsShortCut", 1); // a fresh file may be written now
        store.Save();
        // A later Save writes a fresh file and leaves the ".bad" copy as it was.
        EXPECT_EQ(ReadFile(Path() + ".bad"), content);
    }
}

// What a text editor leaves in a file a person changed by hand.
TEST_F(SettingsStore, FileEditedByHandStillReads) {
    const QByteArray edited[] = {
        "\xEF\xBB\xBFOpenShortCut=s:F6\nUseInsInsShortCut=d:0\n", // byte order mark
        "OpenShortCut=s:F6\r\nUseInsInsShortCut=d:0",             // CR LF, no final newline
        "OpenShortCut = s:F6\n  UseInsInsShortCut\t=\td: 0 \n",   // spaces around "="
        "\xEF\xBB\xBF# mine\r\n\r\nOpenShortCut= s:F6\r\nUseInsInsShortCut =d:0\r\n",
    };
    for (const QByteArray& content : edited) {
        WriteFile(Path(), content);
        TSettingsStore store(Path());
        ASSERT_TRUE(store.Open()) << content.constData();
        EXPECT_EQ(store.ReadString("OpenShortCut"), "F6") << content.constData();
        EXPECT_EQ(store.ReadInteger("UseInsInsShortCut"), 0) << content.constData();
        // None of these variants is moved aside.
        EXPECT_FALSE(QFile::exists(Path() + ".bad"));
    }
}

TEST_F(SettingsStore, AcceptsCommentsBlankLinesCarriageReturnsAndTheFullIntegerRange) {
    // Only the first "=" and the ":" after the kind split a line, so D keeps "x=y:z".
    WriteFile(Path(), "# mine\r\n\r\nA=d:4294967295\r\nB=d:-2147483648\nC=s:\nD=s:x=y:z\n");
    TSettingsStore store(Path());
    ASSERT_TRUE(store.Open());
    // 4294967295 reads as -1: the unsigned 32-bit value is taken as its two's-complement int.
    EXPECT_EQ(store.ReadInteger("A"), -1);
    EXPECT_EQ(store.ReadInteger("B"), INT32_MIN);
    EXPECT_EQ(store.ReadString("C"), "");
    EXPECT_EQ(store.ReadString("D"), "x=y:z");
}

TEST_F(SettingsStore, SaveThatCannotHappenNamesTheFirstValueSet) {
    // A file where the Lorewick folder should be makes the save fail with ENOTDIR.
    WriteFile(FFolder.path() + "/Lorewick", "a file where the folder should be");
    TSettingsStore store(Path());
    EXPECT_FALSE(store.Open());
    store.SetString("SearchShortCut", "F5");
    store.SetString("OpenShortCut", "F6");
    // The message names SearchShortCut, the first value set, although OpenShortCut comes first in
    // name order.
    EXPECT_EQ(MessageOf([&] { store.Save(); }),
              "Failed to set data for 'SearchShortCut'. Not a directory");
}

TEST(AutostartEntry, ExecQuotesThePathAndEscapesWhatTheEntryFormatReserves) {
    // The path goes in double quotes, followed by the /auto argument.
    EXPECT_EQ(Autostart::ExecLine("/opt/lorewick/lorewick"), "\"/opt/lorewick/lorewick\" /auto");
    EXPECT_EQ(Autostart::ExecLine("/home/a b/50%/\"q\"$x`\\"),
              "\"/home/a b/50%%/\\\\\"q\\\\\"\\\\$x\\\\`\\\\\\\\\" /auto");
}

// Once the program is removed, the desktop skips an entry whose TryExec is gone.
TEST(AutostartEntry, NamesTheProgramInTryExecAndValidates) {
    // Points XDG_CONFIG_HOME at a temporary folder, so WriteEntry writes below it.
    TConfigHome config;
    const QString program = "/home/a b/50%/lorewick";
    Autostart::WriteEntry(program);
    const QByteArray entry = ReadFile(config.EntryPath());
    // TryExec keeps the plain path, spaces and % unchanged.
    EXPECT_TRUE(entry.contains("\nTryExec=/home/a b/50%/lorewick\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nExec=" + Autostart::ExecLine(program).toUtf8() + "\n"));
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // The content checks above still run when the validator is missing.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/test.sh installs it)";
    QProcess validate;
    validate.start(validator, {config.EntryPath()});
    ASSERT_TRUE(validate.waitForFinished(10000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().constData();
    // Output that is empty means no hints or warnings either, not only a zero status.
    EXPECT_EQ(validate.readAllStandardOutput(), "") << "no hint or warning either";
}
