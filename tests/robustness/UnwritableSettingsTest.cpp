// Settings that cannot be written once kept the program from starting: it showed only a box
// "Failed to set data for 'OpenShortCut'. Permission denied", and the socket of that failed
// start took the commands of later starts.
#include "ProgramRuns.h"

#include "platform/SingleInstance.h"
#include "support/ConfigHome.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// The program of the second user, offscreen, with its own runtime and settings folders.
class TOtherUsersProgram {
public:
    // The same environment serves the long-running start and every later start, so all of them
    // share one runtime folder, and with it one socket, and one settings folder.
    TOtherUsersProgram(const QString& runtime, const QString& config) {
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
        FEnvironment.insert("XDG_RUNTIME_DIR", runtime);
        FEnvironment.insert("XDG_CONFIG_HOME", config);
        FEnvironment.insert("HOME", config);
    }
    ~TOtherUsersProgram() {
        // The instance would otherwise outlive the test and keep using folders that QTemporaryDir
        // is about to remove.
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }

    void Start(const QStringList& arguments) {
        FProcess.setProcessEnvironment(FEnvironment);
        // setpriv sets the real and effective uid and gid to OtherUid and drops supplementary
        // groups before running Program, so the mode bits of the settings folder apply to it.
        FProcess.start("setpriv",
                       QStringList{QString("--reuid=%1").arg(OtherUid),
                                   QString("--regid=%1").arg(OtherUid), "--clear-groups", Program} +
                           arguments + QStringList{"-data", Cards()});
        // ASSERT_TRUE in a void helper returns only from Start; the caller goes on and fails
        // later, at the socket wait.
        ASSERT_TRUE(FProcess.waitForStarted(5000));
    }
    // A later start of the same user, run to its end.
    TRunResult Again(const QStringList& arguments) const {
        // A blocking run with a 30 s limit that shares the first instance's environment.
        return RunAsOtherUser(arguments + QStringList{"-data", Cards()}, FEnvironment, 30000);
    }

    bool Running() const { return FProcess.state() == QProcess::Running; }
    // readAllStandardError drains the pipe, so the text is collected in FErrors; each call returns
    // everything read so far, which both the polling below and the final count need.
    QString Errors() { return FErrors += QString::fromUtf8(FProcess.readAllStandardError()); }

private:
    static QString Cards() { return QString::fromStdString(FixturesDir + "app/Data"); }

    QProcessEnvironment FEnvironment;
    QProcess FProcess;
    QString FErrors;
};

// A folder of the second user with `mode`.
QString OtherUsersFolder(const QString& path, mode_t mode) {
    // The folder is made first, then handed over, and its mode is set last.
    QDir().mkpath(path);
    GiveToOtherUser(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

bool Listens(const QString& socket) {
    QLocalSocket connection;
    connection.connectToServer(socket);
    // True when something accepts a connection on the socket within 500 ms, taken as a sign that
    // an instance is serving.
    return connection.waitForConnected(500);
}

} // namespace

// Each case makes the settings unwritable and starts an instance with "-auto". It waits for the
// instance's socket and for the reason on standard error. A second start must then end with status
// 0 while the first keeps running, and the reason must still appear only once.
TEST(UnwritableSettings, TheProgramStartsSaysWhyOnceAndServesLaterStarts) {
    if (!CanActAsOtherUser())
        GTEST_SKIP() << "a read-only folder holds only for another user: needs root and setpriv";
    struct TCase {
        const char* Name;
        std::function<QString(const QString& root)> Config; // the settings' parent folder
        const char* Reason;
    };
    // The disk is declared before the cases and outside the loop, so the reference capture in the
    // lambda stays valid and the tmpfs stays mounted for the whole run of its case.
    std::unique_ptr<TSmallDisk> disk;
    const TCase cases[] = {
        {"read-only configuration folder",
         [](const QString& root) { return OtherUsersFolder(root + "/config", 0555); },
         "Permission denied"},
        {"full disk",
         [&](const QString&) {
             // Only root can mount, so the mount only succeeds as root; otherwise Mounted stays
             // false.
             disk = std::make_unique<TSmallDisk>(100);
             // An empty path tells the loop to skip this case.
             if (!disk->Mounted())
                 return QString();
             // Both folders that TConfigHome's paths use exist and belong to the other user before
             // the disk is filled, so the save fails for lack of space rather than for a missing
             // folder.
             OtherUsersFolder(disk->Path() + "/Lorewick", 0755);
             OtherUsersFolder(disk->Path() + "/autostart", 0755);
             // Writes 4096-byte pages until statvfs reports no space left or a write falls short.
             disk->LeaveFree(0);
             return disk->Path();
         },
         "No space left on device"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir root;
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        const QString runtime = OtherUsersFolder(root.path() + "/runtime", 0700);
        const QString config = c.Config(root.path());
        if (config.isEmpty())
            continue; // no tmpfs here
        TOtherUsersProgram program(runtime, config);
        program.Start({"-auto"});
        // The socket is looked for inside this case's runtime folder, so no other instance can
        // answer.
        const QString socket = runtime + "/LOREWICK";
        ASSERT_TRUE(QTest::qWaitFor([&] { return Listens(socket); }, 20000))
            << program.Errors().toStdString();
        // For the first case the expected text is "the settings cannot be saved (Failed to set
        // data for 'OpenShortCut'. Permission denied)".
        const QString said = "the settings cannot be saved (Failed to set data for "
                             "'OpenShortCut'. " +
                             QString(c.Reason) + ")";
        EXPECT_TRUE(QTest::qWaitFor([&] { return program.Errors().contains(said); }, 10000))
            << program.Errors().toStdString();

        const TRunResult later = program.Again({});
        EXPECT_EQ(later.ExitCode, 0) << later.Errors.toStdString();
        // The first instance still runs, so the later start ended with 0 while that instance
        // served it.
        EXPECT_TRUE(program.Running());
        // A count of 1 means the later start did not make the reason appear a second time.
        EXPECT_EQ(program.Errors().count(said), 1) << program.Errors().toStdString();
    }
}

// A stored value of the wrong kind makes the start fail. Its socket must already be closed when
// the reason appears, because the box that follows blocks the process.
TEST(UnwritableSettings, AStartThatFailsClosesItsSocketBeforeItsBox) {
    TRuntimeDir runtime;
    TConfigHome config;
    QDir().mkpath(config.Path() + "/Lorewick");
    // "d:" stores an integer where OpenShortCut is read as a string, which SettingsStoreTest shows
    // fails with this message.
    WriteFile(config.SettingsPath(), "OpenShortCut=d:1\n"); // "Invalid data type"
    QProcess program;
    // Taken after TRuntimeDir and TConfigHome have set their variables, so the child inherits
    // their folders; it runs as the current user, without setpriv.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(Program, {"-auto", "-data", QString::fromStdString(FixturesDir + "app/Data")});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The reason is written just before the box, which waits for an answer that never comes;
    // by then nobody may listen.
    QString errors;
    // The text is accumulated for the same reason as in Errors above: each read drains the pipe.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            errors += QString::fromLocal8Bit(program.readAllStandardError());
            return errors.contains("Invalid data type");
        },
        20000))
        << errors.toStdString();
    EXPECT_FALSE(Listens(TSingleInstance::SocketPath()));
    // The process is still running, which means it is held at the box; the socket was therefore
    // closed before the box and not by the process exiting.
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(5000);
}
