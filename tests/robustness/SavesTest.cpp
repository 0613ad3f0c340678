// Every save is whole or absent: on a full disk the old file stays byte for byte, the error
// carries the system's reason, and no temporary file is left behind.
#include "ProgramRuns.h"
#include "support/ConfigHome.h"
#include "support/SmallDisk.h"
#include "writer/SettingsVersions.h"

#include "common/Exception.h"
#include "common/PackStream.h"
#include "data/Data.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <random>
#include <sys/file.h>

namespace {

// `count` files of incompressible bytes, `size` bytes each, named 0.gif, 1.gif ...
void WriteNoise(const QString& folder, int count, int size, unsigned seed) {
    std::mt19937 random(seed);
    for (int i = 0; i < count; ++i) {
        QByteArray noise(size, Qt::Uninitialized);
        for (char& c : noise)
            c = char(random());
        WriteFile(folder + QString("/%1.gif").arg(i), noise);
    }
}

} // namespace

// A full disk once made the settings file empty without a word, and the next start wrote the
// defaults over the user's shortcuts.
TEST(Saves, SettingsOnAFullDiskFailWithTheReasonAndKeepTheOldFile) {
    TSmallDisk disk(200);
    if (!disk.Mounted())
        GTEST_SKIP() << "needs root for a small tmpfs; the file size limit case below runs";
    const TConfigHome config(disk.Path());
    const QString settingsFile = config.SettingsPath();
    LoadSettings();
    TSettings edited;
    edited.OpenShortCut = "Alt+F9";
    SaveSettings(edited);
    const QByteArray saved = ReadFile(settingsFile);
    ASSERT_TRUE(saved.contains("OpenShortCut=s:Alt+F9\n"));
    // Without the autostart folder the settings count as incomplete: the next start writes.
    QDir(disk.Path() + "/autostart").removeRecursively();
    disk.LeaveFree(0);

    try {
        LoadSettings();
        ADD_FAILURE() << "the start did not fail";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(),
                  "Failed to set data for 'OpenShortCut'. No space left on device");
    }
    EXPECT_EQ(ReadFile(settingsFile), saved);
    EXPECT_EQ(LeftOver(disk.Path() + "/Lorewick", {"Lorewick.conf"}), QStringList());

    disk.Unfill();
    EXPECT_EQ(LoadSettings().OpenShortCut, "Alt+F9");
}

TEST(Saves, SettingsBeyondTheFileSizeLimitFailWithTheReasonAndKeepTheOldFile) {
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    const QString settingsFile = config.path() + "/Lorewick/Lorewick.conf";
    const auto saveOnce = [&](int version, rlim_t limit) {
        QProcess writer;
        writer.setProcessEnvironment(environment);
        FileSizeLimit(writer, limit);
        writer.start(LOREWICK_SETTINGS_WRITER, {"once", QString::number(version)});
        EXPECT_TRUE(writer.waitForFinished(30000));
        return std::pair(writer.exitCode(), QString::fromUtf8(writer.readAllStandardError()));
    };
    ASSERT_EQ(saveOnce(0, RLIM_INFINITY).first, 0);
    const QByteArray saved = ReadFile(settingsFile);

    // Each version's file is about 30 KB.
    const auto [status, message] = saveOnce(1, 8 * 1024);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(message, "Failed to set data for 'OpenShortCut'. File too large\n");
    EXPECT_EQ(ReadFile(settingsFile), saved);
    EXPECT_EQ(LeftOver(config.path() + "/Lorewick", {"Lorewick.conf"}), QStringList());
}

// The import's disk-full message named no reason.
TEST(Saves, ImportBeyondTheFileSizeLimitKeepsEveryDatabaseFile) {
    QTemporaryDir root;
    const QString dataDir = root.path() + "/Data/";
    const QStringList files = {"oracle.xml", "cards_index.xml", "cards_summary.xml"};
    WriteSources(dataDir, 1);
    ASSERT_EQ(RunProgram({"-import", "-data", dataDir}).ExitCode, 0);
    std::map<QString, QByteArray> old;
    for (const QString& file : files)
        old[file] = ReadFile(dataDir + file);

    WriteSources(dataDir, 3);
    QProcess process;
    FileSizeLimit(process, rlim_t(old["oracle.xml"].size()));
    const TRunResult result = RunProgram(process, {"-import", "-data", dataDir});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Errors, "Cannot save file \"" + dataDir + "oracle.xml\". File too large\n");
    for (const QString& file : files)
        EXPECT_EQ(ReadFile(dataDir + file), old[file]) << file.toStdString();
    EXPECT_EQ(LeftOver(dataDir, files + QStringList{"oracle", "cardindex", "summary"}),
              QStringList());
}

// -pack once reported success and left a shorter archive at 31 of 57 free-space levels. Now
// each level gives either the whole new archive or an error and the old one.
TEST(Saves, PackAtEveryFreeSpaceLevelGivesTheNewArchiveOrKeepsTheOld) {
    QTemporaryDir sources;
    const QString oldFolder = sources.path() + "/old", newFolder = sources.path() + "/new";
    WriteNoise(oldFolder, 5, 1000, 1);
    WriteNoise(newFolder, 11, 8 * 1024, 2);
    const QString reference = sources.path() + "/reference";
    ASSERT_EQ(RunProgram({"-pack", newFolder, reference}).ExitCode, 0);
    const QByteArray whole = ReadFile(reference);

    const auto check = [&](const QString& archive, const QByteArray& old, const TRunResult& run,
                           const QString& reason, qint64 level) {
        SCOPED_TRACE("free space level " + std::to_string(level));
        ASSERT_TRUE(run.Finished);
        if (run.ExitCode == 0) {
            EXPECT_EQ(run.Output, archive + ": 11 entries\n");
            EXPECT_EQ(ReadFile(archive), whole);
        } else {
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_TRUE(run.Errors.endsWith(". " + reason + "\n")) << run.Errors.toStdString();
            EXPECT_EQ(ReadFile(archive), old);
        }
        EXPECT_EQ(LeftOver(QFileInfo(archive).path(), {"Images"}), QStringList());
    };

    TSmallDisk disk(160);
    if (disk.Mounted()) {
        const QString archive = disk.Path() + "/Images";
        ASSERT_EQ(RunProgram({"-pack", oldFolder, archive}).ExitCode, 0);
        const QByteArray old = ReadFile(archive);
        int failed = 0, succeeded = 0;
        for (qint64 level = 8 * 1024; level <= 120 * 1024; level += 2 * 1024) {
            disk.Unfill();
            disk.LeaveFree(level);
            const TRunResult run = RunProgram({"-pack", newFolder, archive});
            check(archive, old, run, "No space left on device", level);
            (run.ExitCode == 0 ? succeeded : failed) += 1;
            if (run.ExitCode == 0)
                WriteFile(archive, old);
        }
        EXPECT_GT(failed, 0);
        EXPECT_GT(succeeded, 0);
    }

    // The same with a file size limit, which needs no root.
    const QString archive = sources.path() + "/limited/Images";
    ASSERT_EQ(RunProgram({"-pack", oldFolder, archive}).ExitCode, 0);
    const QByteArray old = ReadFile(archive);
    for (rlim_t limit = 8 * 1024; limit <= 120 * 1024; limit += 8 * 1024) {
        QProcess process;
        FileSizeLimit(process, limit);
        check(archive, old, RunProgram(process, {"-pack", newFolder, archive}), "File too large",
              qint64(limit));
    }
}

// A killed writer leaves its temporary file; the next save into that folder removes it, also
// one of another target (a "-pack" to a path never written again), but never the temporary
// of a writer still at work (it holds a lock on it).
TEST(Saves, StaleTemporaryIsRemovedAtTheNextSaveAndALiveOneIsNot) {
    QTemporaryDir root;
    WriteNoise(root.path() + "/pictures", 2, 100, 3);
    const QString archive = root.path() + "/Data/Images";
    WriteFile(root.path() + "/Data/.Images.save-Stale0000000", "left by a killed -pack");
    WriteFile(root.path() + "/Data/.Other.save-Stale0000000", "left by a killed -pack");
    WriteFile(root.path() + "/Data/.Images.save-Live00000000", "being written");
    WriteFile(root.path() + "/Data/.Images.save-notours", "another pattern");
    QFile live(root.path() + "/Data/.Images.save-Live00000000");
    ASSERT_TRUE(live.open(QIODevice::ReadOnly));
    ASSERT_EQ(::flock(live.handle(), LOCK_EX), 0);

    ASSERT_EQ(RunProgram({"-pack", root.path() + "/pictures", archive}).ExitCode, 0);
    EXPECT_EQ(LeftOver(root.path() + "/Data", {"Images"}),
              QStringList({".Images.save-Live00000000", ".Images.save-notours"}));
}

// The start clears what killed saves left in the settings and the data folder.
TEST(Saves, TheStartRemovesStaleTemporariesOfTheSettingsAndDataFolders) {
    const TRuntimeDir runtime;
    const TConfigHome config;
    QTemporaryDir root;
    const QString data = root.path() + "/Data", settings = config.Path() + "/Lorewick";
    QDir().mkpath(settings);
    WriteFile(data + "/oracle.xml", "<table></table>");
    for (const QString& folder : {data, settings}) {
        WriteFile(folder + "/.oracle.xml.save-Stale0000000", "left by a killed save");
        WriteFile(folder + "/.Lorewick.conf.save-Stale0000000", "left by a killed save");
        WriteFile(folder + "/mine.save-Stale0000000", "not a temporary of ours");
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(Program, {"-auto", "-data", data});
    // The settings are written once the window is made, after the sweep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(config.SettingsPath()); }, 20000));
    EXPECT_EQ(LeftOver(data, {"oracle.xml"}), QStringList{"mine.save-Stale0000000"});
    EXPECT_EQ(LeftOver(settings, {"Lorewick.conf"}), QStringList{"mine.save-Stale0000000"});
    program.kill();
    program.waitForFinished(5000);
}

// After the rename the folder is synced, or a power cut could lose the new name. -pack writes
// its archive in one pass: one sync of the file and one of its folder, however many entries.
TEST(Saves, FolderIsSyncedAfterTheRenameAndPackSyncsOnce) {
    if (QStandardPaths::findExecutable("strace").isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir root;
    const QString trace = root.path() + "/trace";
    const auto traced = [&](const QStringList& arguments) {
        QProcess process;
        // LeakSanitizer cannot run under ptrace; the sanitizer build checks leaks elsewhere.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        process.setProcessEnvironment(environment);
        process.start("strace",
                      QStringList{"-f", "-e", "trace=openat,fsync,rename", "-o", trace, Program} +
                          arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(ReadFile(trace));
    };

    const QString dataDir = root.path() + "/Data";
    WriteSources(dataDir + "/", 1);
    const QString importTrace = traced({"-import", "-data", dataDir});
    for (const char* file : {"oracle.xml", "cards_index.xml", "cards_summary.xml"}) {
        // rename(temporary, target), then the folder opened as a directory and that handle synced
        const QRegularExpression pattern(
            QString(
                "rename\\(\"[^\"]*\", \"%1/%2\"\\) = 0\\n[^\\n]*openat\\(AT_FDCWD, \"%1\", "
                "O_RDONLY[A-Z_|]*\\|O_DIRECTORY[A-Z_|]*\\) = (\\d+)\\n[^\\n]*fsync\\(\\1\\) += 0")
                .arg(QRegularExpression::escape(dataDir), file));
        EXPECT_TRUE(pattern.match(importTrace).hasMatch()) << file << "\n"
                                                           << importTrace.toStdString();
    }

    WriteNoise(root.path() + "/pictures", 40, 100, 4);
    const QString packTrace = traced({"-pack", root.path() + "/pictures", root.path() + "/Images"});
    EXPECT_EQ(packTrace.count(QRegularExpression("fsync\\(\\d+\\) += 0")), 2)
        << packTrace.toStdString();
    EXPECT_EQ(packTrace.count(QRegularExpression("rename\\(")), 1) << packTrace.toStdString();
}

// Output to a full device ended with status 0, as if everything had been said.
TEST(Saves, AModeWhoseStandardOutputCannotBeWrittenFails) {
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    const TRuntimeDir runtime;
    QTemporaryDir root;
    const QString dataDir = root.path() + "/Data/";
    WriteSources(dataDir, 1);
    const QString cards = QString::fromStdString(FixturesDir + "app/Data");
    const QStringList modes[] = {
        {"--version"},
        {"-help"},
        {"-print", "Badger", "-data", cards},
        {"-import", "-data", dataDir},
    };
    for (const QStringList& arguments : modes) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess process;
        process.setStandardOutputFile("/dev/full");
        const TRunResult run = RunProgram(process, arguments);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Errors, "Cannot write to standard output. No space left on device\n");
    }
}
