// Writers that replace a file are killed (SIGKILL) at random moments; afterwards each file
// they replace must be there whole, as it was before or as the writer makes it.
#include "ProgramRuns.h"
#include "support/ConfigHome.h"
#include "writer/SettingsVersions.h"

#include "settings/Autostart.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

// Runs the program to its end and gives how long it took.
qint64 RunToEnd(const QString& program, const QStringList& arguments) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    // The wait is bounded at 600000 ms; a timeout or a nonzero exit is only recorded as a failure,
    // and the elapsed time is returned either way.
    EXPECT_TRUE(process.waitForFinished(600000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The time covers the whole run, process start included, and the tests use it as the upper
    // bound for their kill delays.
    return timer.elapsed();
}

// Starts the program, lets it run for `delay` milliseconds and kills it. False when it had
// already ended, so there was nothing to cut.
bool RunAndKill(const QString& program, const QStringList& arguments, int delay) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted());
    QThread::msleep(delay);
    // A zero wait returns at once, true only if the process has already ended; this is checked
    // before the kill so that a run that finished by itself counts as not cut.
    const bool running = !process.waitForFinished(0);
    process.kill();
    // Waiting here makes sure the process is gone before the caller inspects the files.
    process.waitForFinished();
    return running;
}

// Draws kill delays from a randomly seeded generator and keeps the seed so that each test can
// print it alongside any failure.
class TKillSchedule {
public:
    // FSeed is declared before FRandom, and members are initialised in declaration order, so
    // FRandom is seeded with a value already set.
    TKillSchedule() : FSeed(std::random_device()()), FRandom(FSeed) {}
    int Delay(qint64 longest) {
        // Both ends are included: Delay(50) gives any whole number from 0 to 50.
        return std::uniform_int_distribution<int>(0, int(longest))(FRandom);
    }
    unsigned Seed() const { return FSeed; }

private:
    unsigned FSeed;
    std::mt19937 FRandom;
};

using TFileVersions = std::map<QString, QByteArray>;

// Files are keyed by path, so a path listed twice is read into a single entry.
TFileVersions ReadAll(const QStringList& paths) {
    TFileVersions files;
    for (const QString& path : paths)
        files[path] = ReadFile(path);
    return files;
}

// Paths come from oldFiles; newFiles.at throws std::out_of_range if newFiles lacks one of them, so
// both maps must be built from the same list.
void ExpectOldOrNew(const TFileVersions& oldFiles, const TFileVersions& newFiles) {
    for (const auto& [path, oldBytes] : oldFiles) {
        const QByteArray now = ReadFile(path);
        EXPECT_TRUE(now == oldBytes || now == newFiles.at(path))
            << path.toStdString() << " is neither the old nor the new file (" << now.size()
            << " bytes; old " << oldBytes.size() << ", new " << newFiles.at(path).size() << ")";
    }
}

// This is the number of kill rounds in each file test; the settings test runs three times as many,
// 36.
constexpr int Kills = 12;

} // namespace

TEST(KilledWriter, ImportLeavesEveryDatabaseFileOldOrNew) {
    QTemporaryDir root;
    const QString dataDir = root.path() + "/Data/";
    const QStringList files = {dataDir + "oracle.xml", dataDir + "cards_index.xml",
                               dataDir + "cards_summary.xml"};
    const QStringList import = {"-import", "-data", dataDir};

    WriteSources(dataDir, 1);
    RunToEnd(Program, import);
    const TFileVersions oldFiles = ReadAll(files);
    // The new sources are 120 copies against 1, so the timed import below runs long enough to be
    // cut.
    WriteSources(dataDir, 120);
    const qint64 duration = RunToEnd(Program, import);
    const TFileVersions newFiles = ReadAll(files);
    // If the two versions were equal, the old-or-new check would pass whatever the writer left.
    ASSERT_NE(oldFiles, newFiles);

    TKillSchedule schedule;
    SCOPED_TRACE("random seed " + std::to_string(schedule.Seed()));
    int cut = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        // The old files are restored before each round, so every kill starts from the same state.
        for (const auto& [path, bytes] : oldFiles)
            WriteFile(path, bytes);
        // The bool adds 1 only when the kill cut a running import.
        cut += RunAndKill(Program, import, schedule.Delay(duration));
        ExpectOldOrNew(oldFiles, newFiles);
    }
    // If every run finished before its kill, the loop would have tested nothing.
    EXPECT_GT(cut, 0) << "every run ended before its kill";
}

TEST(KilledWriter, PackLeavesTheArchiveOldOrNew) {
    QTemporaryDir root;
    const QString archive = root.path() + "/Data/Images";
    const QString oldFolder = root.path() + "/old", newFolder = root.path() + "/new";
    WriteFile(oldFolder + "/W.gif", "old picture");
    // The fixed seed keeps the noise the same on each run: 40 files of 64 KiB, spread over sub0 to
    // sub3 by i % 4.
    std::mt19937 bytes(7);
    for (int i = 0; i < 40; ++i) {
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        for (char& c : noise)
            c = char(bytes());
        WriteFile(newFolder + QString("/sub%1/%2.gif").arg(i % 4).arg(i), noise);
    }

    RunToEnd(Program, {"-pack", oldFolder, archive});
    const TFileVersions oldFiles = ReadAll({archive});
    const qint64 duration = RunToEnd(Program, {"-pack", newFolder, archive});
    const TFileVersions newFiles = ReadAll({archive});
    ASSERT_NE(oldFiles, newFiles);

    TKillSchedule schedule;
    SCOPED_TRACE("random seed " + std::to_string(schedule.Seed()));
    int cut = 0;
    for (int kill = 0; kill < Kills; ++kill) {
        WriteFile(archive, oldFiles.at(archive));
        cut += RunAndKill(Program, {"-pack", newFolder, archive}, schedule.Delay(duration));
        ExpectOldOrNew(oldFiles, newFiles);
    }
    EXPECT_GT(cut, 0) << "every run ended before its kill";
}

// The writer saves the two versions of the settings in turn, the autostart entry written
// with one and deleted with the other, as fast as it can; every kill cuts it mid-way.
TEST(KilledWriter, SettingsSaveLeavesTheSettingsAndTheAutostartEntryWhole) {
    const QString writer = LOREWICK_SETTINGS_WRITER;
    // The whole entry, as the writer makes it.
    const QByteArray wholeEntry = [&] {
        // The reference entry is made under a home of its own, so the home used below starts
        // without it.
        TConfigHome reference;
        Autostart::WriteEntry(writer);
        return ReadFile(Autostart::EntryPath());
    }();
    ASSERT_FALSE(wholeEntry.isEmpty());

    TConfigHome home; // inherited by the writer
    const QString settingsFile = home.SettingsPath();
    const QString entryFile = home.EntryPath();

    TKillSchedule schedule;
    SCOPED_TRACE("random seed " + std::to_string(schedule.Seed()));
    for (int kill = 0; kill < 3 * Kills; ++kill) {
        QProcess process;
        process.start(writer, QStringList());
        // Output from the writer is taken as the sign that it is running, so the kill delay is
        // measured from there.
        ASSERT_TRUE(process.waitForReadyRead(30000)) << "the writer did not start";
        QThread::msleep(schedule.Delay(50));
        // A writer that has already stopped could not be cut by this kill.
        ASSERT_EQ(process.state(), QProcess::Running) << "the writer stopped by itself";
        process.kill();
        process.waitForFinished();

        EXPECT_FALSE(QFile::exists(settingsFile + ".bad")) << "the settings were found damaged";
        // The file can be absent if the kill came before the first save.
        if (QFile::exists(settingsFile)) {
            TSettingsStore store(settingsFile);
            ASSERT_TRUE(store.Open());
            const std::string open = store.ReadString("OpenShortCut");
            // Each key is checked on its own, so keys from different versions pass; only a value
            // from neither version fails.
            EXPECT_TRUE(open == SettingsVersion(0).OpenShortCut ||
                        open == SettingsVersion(1).OpenShortCut);
            const std::string search = store.ReadString("SearchShortCut");
            EXPECT_TRUE(search == SettingsVersion(0).SearchShortCut ||
                        search == SettingsVersion(1).SearchShortCut);
            EXPECT_NO_THROW(store.ReadInteger("UseInsInsShortCut"));
        }
        if (QFile::exists(entryFile)) {
            // The entry must be either absent or byte-equal to the one the writer makes whole.
            EXPECT_EQ(ReadFile(entryFile), wholeEntry);
        }
    }
}
