/*
 * Starts the real program as child processes to test how a second start hands over to a running
 * instance. It covers a stale socket left by a killed instance, making a hidden window visible on
 * a private X server, a flood of idle connections, and an instance that is stopped and never
 * answers. The StartUp fixture records every process it creates in FProcesses and kills them at
 * TearDown, last started first. FRuntime and FConfig give each test its own runtime and settings
 * folders, which the children inherit. NewProgram only prepares a process, so a test can change
 * its environment or limits before Launch starts it.
 */
#include "app/ExternalLookup.h"
#include "app/Main.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "platform/SingleInstance.h"
#include "support/ConfigHome.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <ranges>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Starts of the real program, each in a runtime and settings folder of this test.
class StartUp : public testing::Test {
protected:
    void TearDown() override {
        // Last started first: the program before its X server.
        for (QProcess* process : std::views::reverse(FProcesses)) {
            // kill sends SIGKILL, so a process that is stopped or hung still ends; the wait then
            // reaps it before it is deleted.
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    // Offscreen, or on the X display `display` when one is given; started by Launch.
    QProcess* NewProgram(const QStringList& arguments, const QString& display = {}) {
        auto* process = new QProcess;
        // The process is recorded before it starts, so TearDown cleans it up even when an
        // assertion ends the test early.
        FProcesses.append(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without a display the offscreen platform is used, so the program needs no X or Wayland
        // server.
        if (display.isEmpty())
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        else {
            // Both variables are removed so that Qt chooses the X display given, not a platform or
            // Wayland session inherited from the test's own environment.
            environment.remove("QT_QPA_PLATFORM");
            environment.remove("WAYLAND_DISPLAY");
            environment.insert("DISPLAY", display);
        }
        process->setProcessEnvironment(environment);
        // Standard error goes straight to the test's output. Standard output stays readable
        // through the QProcess, and a test that must read standard error switches the channel mode
        // before Launch.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setProgram(QString::fromStdString(BinDir + "lorewick"));
        // The caller's arguments come first and the fixture's data folder is appended after them.
        process->setArguments(
            arguments + QStringList{"-data", QString::fromStdString(FixturesDir + "app/Data")});
        return process;
    }
    static QProcess* Launch(QProcess* process) {
        process->start();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }
    QProcess* StartProgram(const QStringList& arguments, const QString& display = {}) {
        return Launch(NewProgram(arguments, display));
    }

    // Waits, serving this process's own events meanwhile, until `process` has ended.
    static bool Ended(QProcess* process) {
        // qWaitFor keeps processing events while it waits. This matters in the first test, where
        // the running instance lives in this very process and must answer the second start. It
        // returns false after 20 seconds.
        return QTest::qWaitFor([process] { return process->state() == QProcess::NotRunning; },
                               20000);
    }

    // True once some instance accepts connections on the socket.
    static bool SomeoneListens() {
        QLocalSocket socket;
        socket.connectToServer(TSingleInstance::SocketPath());
        // A socket file with no process behind it refuses the connection, so this tells a live
        // instance from a leftover file.
        return socket.waitForConnected(500);
    }

    // How many sockets the process `pid` has open.
    static int OpenSockets(qint64 pid) {
        // Linux only: each entry in /proc/<pid>/fd is a link whose target reads "socket:[...]" for
        // a socket.
        const QDir folder(QString("/proc/%1/fd").arg(pid));
        int sockets = 0;
        for (const QString& entry : folder.entryList(QDir::Files | QDir::System)) {
            char target[64] = {};
            // readlink does not add a terminating null, so only the returned length is used. One
            // byte of the buffer is kept spare, and a failure returns -1, which counts as no
            // socket.
            const ssize_t length = readlink(QFile::encodeName(folder.filePath(entry)).constData(),
                                            target, sizeof(target) - 1);
            sockets += length > 0 && std::string_view(target, length).starts_with("socket:");
        }
        return sockets;
    }

    // A private X server; its display name, or empty when it cannot be started here.
    QString StartXServer() {
        auto* server = new QProcess;
        FProcesses.append(server);
        // With -displayfd 1, Xvfb writes its display number as a line on standard output once it
        // is ready to accept clients, so the first full line is the readiness signal.
        server->start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!server->waitForStarted(5000) ||
            !QTest::qWaitFor([server] { return server->canReadLine(); }, 10000))
            return {};
        // The number gets a ":" prefix to become a DISPLAY value such as ":1".
        return ":" + QString::fromLatin1(server->readLine()).trimmed();
    }

    // Runs an X client to its end and gives its standard output.
    static QString RunClient(const QString& display, const QString& program,
                             const QStringList& arguments) {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        client.setProcessEnvironment(environment);
        client.start(program, arguments);
        // A client that is still running after 10 seconds gives whatever it has written so far.
        client.waitForFinished(10000);
        return QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed();
    }

    TRuntimeDir FRuntime; // inherited by the program
    TConfigHome FConfig;  // inherited by the program
    QList<QProcess*> FProcesses;
};

} // namespace

TEST_F(StartUp, ASecondStartHandsOverAndTheRunningInstanceOpensUnlessAutoIsGiven) {
    const TDataDir data(FixturesDir + "app/Data/");
    TSingleInstance instance;
    // This test process itself becomes the first instance, so the program started below must take
    // the Second role.
    ASSERT_EQ(instance.Start(), TSingleInstance::TRole::First);
    TMainForm form; // waiting hidden, as after a start with "auto"
    // From here on, the form answers the starts that connect to this instance.
    form.ExternalLookup->ServeOtherStarts(instance);

    struct Case {
        QStringList arguments;
        bool opens;
    };
    // A switch needs a prefix of "/", "-" or "\", and its case does not matter. Bare "auto" is not
    // a switch, so the instance opens. "/debug" is a switch other than auto, so it opens as well.
    const Case cases[] = {
        {{}, true},         {{"auto"}, true}, // no switch without its prefix character
        {{"/Auto"}, false}, {{"-AUTO"}, false}, {{"\\auto"}, false}, {{"/debug"}, true},
    };
    for (const Case& c : cases) {
        // The form is hidden again before each start, so its visibility shows what that start
        // alone did.
        form.hide();
        QProcess* second = StartProgram(c.arguments);
        ASSERT_TRUE(Ended(second)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(form.isVisible(), c.opens) << c.arguments.join(' ').toStdString();
        if (c.opens) {
            EXPECT_EQ(form.focusWidget(), static_cast<QWidget*>(form.SearchEdit));
            // The cards are loaded on the first show, so a form that opened must have a database.
            EXPECT_NE(Database(), nullptr); // the first show loaded the cards
        }
    }
}

TEST_F(StartUp, ASocketLeftByAKilledInstanceDoesNotBlockTheNextStart) {
    QProcess* first = StartProgram({"/auto"});
    ASSERT_TRUE(QTest::qWaitFor(SomeoneListens, 20000));
    // A killed process cannot remove its socket file, which is what the next lines check.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(5000));
    ASSERT_TRUE(QFileInfo::exists(TSingleInstance::SocketPath())); // left behind
    ASSERT_FALSE(SomeoneListens());

    // The next start has to take over the stale path and not treat it as a running instance.
    QProcess* next = StartProgram({"/auto"});
    ASSERT_TRUE(QTest::qWaitFor(SomeoneListens, 20000));
    EXPECT_EQ(next->state(), QProcess::Running);
    // and it answers a later start
    TSingleInstance later;
    ASSERT_EQ(later.Start(), TSingleInstance::TRole::Second);
    EXPECT_NO_THROW(later.Send(TInstanceCommand::Open));
    EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(StartUp, OnX11TheHiddenInstanceShowsItsWindowOfClassLOREWICKAtASecondStart) {
    for (const char* tool : {"Xvfb", "xdotool", "xprop"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QString display = StartXServer();
    ASSERT_FALSE(display.isEmpty());
    const auto visibleMainWindows = [&display] {
        // "^Lorewick$" is a regular expression, so only windows titled exactly Lorewick are
        // counted.
        return RunClient(display, "xdotool", {"search", "--onlyvisible", "--name", "^Lorewick$"});
    };

    QProcess* first = StartProgram({"/auto"}, display);
    ASSERT_TRUE(QTest::qWaitFor(SomeoneListens, 20000));
    // Started with /auto, the instance waits with no visible window.
    EXPECT_EQ(visibleMainWindows(), "");

    QProcess* second = StartProgram({}, display);
    ASSERT_TRUE(Ended(second));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleMainWindows().isEmpty(); }, 10000));
    // xdotool prints one window id per line, and the first one is used.
    const QString window = visibleMainWindows().section('\n', 0, 0);
    EXPECT_EQ(RunClient(display, "xprop", {"-id", window, "WM_CLASS"}),
              "WM_CLASS(STRING) = \"lorewick\", \"LOREWICK\"");
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(StartUp, ASecondStartHandsOverWhileAnotherClientHoldsManyConnections) {
    // The instance under the usual limit of open files, which about 1,020 idle connections
    // would reach.
    QProcess* instance = NewProgram({"/auto"});
    // The modifier runs in the child after fork and before exec. It gives the instance a soft and
    // hard limit of 1024 open files, which the held connections below would exceed if the instance
    // accepted them all.
    instance->setChildProcessModifier([] {
        const rlimit usual{1024, 1024};
        setrlimit(RLIMIT_NOFILE, &usual);
    });
    Launch(instance);
    ASSERT_TRUE(QTest::qWaitFor(SomeoneListens, 20000));
    // The baseline is taken after the instance is listening, so only sockets opened later are
    // compared against the cap.
    const int socketsBefore = OpenSockets(instance->processId());

    const int held = 1100;
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // The test holds every connection itself and needs 200 descriptors to spare, so a hard limit
    // below 1300 makes the test impossible rather than failed.
    if (saved.rlim_max < held + 200)
        GTEST_SKIP() << "this test cannot hold " << held << " connections itself";
    rlimit raised = saved;
    raised.rlim_cur = saved.rlim_max;
    // Only the soft limit is raised, up to the hard limit; no privilege is needed for that.
    setrlimit(RLIMIT_NOFILE, &raised);
    std::vector<int> connections;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(TSingleInstance::SocketPath());
    std::copy(name.begin(), name.end(), address.sun_path);
    QDeadlineTimer deadline(20000);
    while (static_cast<int>(connections.size()) < held && !deadline.hasExpired()) {
        // With a non-blocking socket, connect fails at once while the listen queue is full instead
        // of waiting.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            connections.push_back(fd);
            continue;
        }
        close(fd);
        // qWait also processes this process's events and gives the instance time to accept from
        // its queue.
        QTest::qWait(10); // the instance's queue is full: let it take some
    }
    ASSERT_EQ(static_cast<int>(connections.size()), held);

    QProcess* second = StartProgram({});
    ASSERT_TRUE(Ended(second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(instance->state(), QProcess::Running);
    // The instance's sockets may grow by at most MaxConnections, however many clients hold
    // connections.
    EXPECT_LE(OpenSockets(instance->processId()), socketsBefore + TSingleInstance::MaxConnections);
    for (const int fd : connections)
        close(fd);
    // The test's own limit is put back so later tests run under the usual one.
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(StartUp, ASecondStartToAStoppedInstanceSaysSoAndExitsNonZero) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QString display = StartXServer();
    ASSERT_FALSE(display.isEmpty());
    QProcess* first = StartProgram({"/auto"}, display);
    ASSERT_TRUE(QTest::qWaitFor(SomeoneListens, 20000));
    // SIGSTOP freezes the instance: its socket still exists and accepts into the kernel's queue,
    // but nothing is ever answered.
    ASSERT_EQ(kill(first->processId(), SIGSTOP), 0);

    QProcess* second = NewProgram({}, display);
    QProcessEnvironment environment = second->processEnvironment();
    // A 300 ms answer timeout keeps the test short; the message below shows it as 0.3 seconds.
    environment.insert("LOREWICK_ANSWER_TIMEOUT_MS", "300");
    second->setProcessEnvironment(environment);
    // Separate channels let the test read the second start's standard error, which the fixture
    // would otherwise forward.
    second->setProcessChannelMode(QProcess::SeparateChannels);
    Launch(second);
    // The message box: the only visible window on this display.
    QString box;
    // The first instance is hidden and stopped, so the only window matching the title is the
    // second start's message box.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box =
                RunClient(display, "xdotool", {"search", "--onlyvisible", "--name", "^Lorewick$"});
            return !box.isEmpty();
        },
        20000));
    EXPECT_TRUE(second->readAllStandardError().contains(
        "Lorewick: Lorewick is already running but does not answer (no answer within 0.3 "
        "seconds)\n"));
    RunClient(display, "xdotool", {"key", "--window", box, "Return"});
    ASSERT_TRUE(Ended(second));
    // The second start exits with 1 only after its message box is closed.
    EXPECT_EQ(second->exitCode(), 1);
    kill(first->processId(), SIGCONT);
}
