#include "platform/SingleInstance.h"
#include "platform/RuntimeFolder.h"
#include "support/ConfigHome.h"

#include "common/Exception.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// The second user of the tests that run as root; setpriv needs no account for it.
const uid_t OtherUid = 65534;

bool CanActAsOtherUser() {
    return geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty();
}

const char* const WithoutOtherUser = "acting as a second user needs root and setpriv";

// `command` run as the second user; the caller starts and waits for it.
QProcess* OtherUserProcess(const QStringList& command) {
    auto* process = new QProcess;
    process->setProgram("setpriv");
    process->setArguments(QStringList{QString("--reuid=%1").arg(OtherUid),
                                      QString("--regid=%1").arg(OtherUid), "--clear-groups"} +
                          command);
    return process;
}

int RunAsOtherUser(const QStringList& command) {
    std::unique_ptr<QProcess> process(OtherUserProcess(command));
    process->start();
    if (!process->waitForFinished(10000)) {
        process->kill();
        process->waitForFinished(5000);
        return -1;
    }
    return process->exitCode();
}

void MakeFolder(const QString& path, mode_t mode) {
    QDir().mkpath(path);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Each test gets its own runtime folder and its own shared temporary folder (standing in for
// /tmp), so no socket of a real instance is ever touched.
class SingleInstance : public testing::Test {
protected:
    void SetUp() override { MakeFolder(FTemp.Path(), 01777); }
    void TearDown() override {
        // Folders the second user made are removed as root, whatever their mode.
        QDir(FTemp.Path()).removeRecursively();
    }

    // The shared temporary folder emptied.
    void ResetTemp() {
        QDir(FTemp.Path()).removeRecursively();
        MakeFolder(FTemp.Path(), 01777);
    }

    // Runs `client` on its own thread while this thread keeps serving events, as another
    // process would talk to the running instance.
    template <typename Client> void RunClient(Client client) {
        QThread* thread = QThread::create(client);
        thread->start();
        EXPECT_TRUE(QTest::qWaitFor([thread] { return thread->isFinished(); }, 20000));
        thread->wait(5000);
        delete thread;
    }

    QString FallbackFolder(const QString& suffix = {}) const {
        return FTemp.Path() + QString("/lorewick-%1").arg(geteuid()) + suffix;
    }

    TRuntimeDir FRuntime;
    TEnvFolder FTemp{"TMPDIR"};
};

sockaddr_un AddressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::copy(name.begin(), name.end(), address.sun_path);
    return address;
}

int Connected(const QString& path, int flags = 0) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    const sockaddr_un address = AddressOf(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return fd;
    close(fd);
    return -1;
}

// A socket bound at `path`, not yet listening.
int BoundSocket(const QString& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    return fd;
}

// What a crashed instance leaves: a socket file that nobody listens on.
void LeaveStaleSocket(const QString& path) {
    close(BoundSocket(path));
}

// Sends raw bytes and collects whatever comes back before the server goes quiet.
QByteArray Exchange(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(TSingleInstance::SocketPath());
    if (!socket.waitForConnected(2000))
        return "not connected";
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    QByteArray answer;
    while (socket.waitForReadyRead(500))
        answer += socket.readAll();
    return answer;
}

// A later start's hand-over: whether the running instance acknowledged `message`.
bool HandOver(const TInstanceMessage& message) {
    TSingleInstance second;
    try {
        return second.Start() == TSingleInstance::TRole::Second && (second.Send(message), true);
    } catch (const Exception&) {
        return false;
    }
}

bool HandOver(TInstanceCommand command) {
    return HandOver(TInstanceMessage{command, {}, {}});
}

// The message of the Exception that `run` raises, or "" when it raises none.
template <typename Run> std::string MessageOf(Run run) {
    try {
        run();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

// A client connected by hand, read without blocking while the test serves events.
struct TRawClient {
    int Fd = -1;
    QByteArray Received;
    bool Closed = false;

    explicit TRawClient(const QString& path) : Fd(Connected(path)) {}
    ~TRawClient() {
        if (Fd >= 0)
            close(Fd);
    }
    void Write(const QByteArray& bytes) {
        ASSERT_EQ(send(Fd, bytes.data(), bytes.size(), 0), bytes.size());
    }
    // Takes what has arrived; true once the server has closed the connection.
    bool Poll() {
        char buffer[256];
        ssize_t count;
        while ((count = recv(Fd, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
            Received.append(buffer, count);
        Closed = Closed || count == 0;
        return Closed;
    }
};

// Standard error collected in a file while the object lives.
class TStandardError {
public:
    TStandardError() : FFile(std::tmpfile()), FSaved(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(FFile), STDERR_FILENO);
    }
    ~TStandardError() {
        std::fflush(stderr);
        dup2(FSaved, STDERR_FILENO);
        close(FSaved);
        std::fclose(FFile);
    }
    QByteArray Text() const {
        std::fflush(stderr);
        QByteArray text(static_cast<int>(lseek(fileno(FFile), 0, SEEK_END)), '\0');
        const ssize_t read = pread(fileno(FFile), text.data(), text.size(), 0);
        text.truncate(read < 0 ? 0 : static_cast<int>(read));
        return text;
    }

private:
    FILE* FFile;
    int FSaved;
};

// The highest descriptor number this process has open.
int HighestDescriptor() {
    int highest = 0;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System))
        highest = std::max(highest, name.toInt());
    return highest;
}

} // namespace

TEST_F(SingleInstance, FirstStartListensInTheRuntimeFolderAndALaterStartFindsIt) {
    TSingleInstance first;
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    EXPECT_EQ(TSingleInstance::SocketPath(), FRuntime.Path() + "/LOREWICK");
    EXPECT_TRUE(QFileInfo::exists(TSingleInstance::SocketPath()));
    // the start-up lock is only held while the role is decided
    EXPECT_FALSE(QFileInfo::exists(TSingleInstance::SocketPath() + ".lock"));

    TSingleInstance second;
    EXPECT_EQ(second.Start(), TSingleInstance::TRole::Second);
}

TEST_F(SingleInstance, CommandsAreHandledByTheRunningInstanceBeforeTheyAreAcknowledged) {
    TSingleInstance first;
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    int opened = 0;
    int searched = 0;
    QObject::connect(&first, &TSingleInstance::OpenRequested, [&] { ++opened; });
    QObject::connect(&first, &TSingleInstance::SearchRequested, [&] { ++searched; });

    bool openAcknowledged = false;
    int openedWhenAcknowledged = -1;
    RunClient([&] {
        openAcknowledged = HandOver(TInstanceCommand::Open);
        openedWhenAcknowledged = opened;
    });
    EXPECT_TRUE(openAcknowledged);
    EXPECT_EQ(openedWhenAcknowledged, 1);

    bool searchAcknowledged = false;
    RunClient([&] { searchAcknowledged = HandOver(TInstanceCommand::Search); });
    EXPECT_TRUE(searchAcknowledged);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(searched, 1);
}

TEST_F(SingleInstance, UnknownLinesAreIgnoredAndOverlongOnesDropTheConnection) {
    TSingleInstance first;
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    QSignalSpy opened(&first, &TSingleInstance::OpenRequested);
    QSignalSpy searched(&first, &TSingleInstance::SearchRequested);

    QByteArray answer;
    RunClient([&] { answer = Exchange("OPEN\nopen now\nexit\n\nopen\n"); });
    EXPECT_EQ(answer, "ok\n"); // only the one known command
    EXPECT_EQ(opened.count(), 1);

    RunClient([&] { answer = Exchange(QByteArray(5000, 'x') + "\nopen\n"); });
    EXPECT_EQ(answer, "");
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(searched.count(), 0);
}

TEST_F(SingleInstance, LookUpCarriesItsTextAndTokenCutToTheirLimits) {
    TSingleInstance first;
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    QSignalSpy looked(&first, &TSingleInstance::LookUpRequested);
    const struct {
        QString Text;
        QByteArray Token;
        QString ArrivingText;
        QByteArray ArrivingToken;
    } cases[] = {
        {"Moor Hound", "", "Moor Hound", ""},
        {"100% «Kärvöld»\n line two ", "id 7/x+y", "100% «Kärvöld»\n line two ", "id 7/x+y"},
        {"", "token", "", "token"},
        // A character that the limit would cut is left out whole.
        {QString(MaxLookUpTextBytes - 1, 'a') + "ébb", QByteArray(300, 't'),
         QString(MaxLookUpTextBytes - 1, 'a'), QByteArray(MaxActivationTokenBytes, 't')},
    };
    for (const auto& c : cases) {
        bool acknowledged = false;
        RunClient([&] { acknowledged = HandOver({TInstanceCommand::LookUp, c.Text, c.Token}); });
        EXPECT_TRUE(acknowledged) << c.ArrivingText.toStdString();
        ASSERT_EQ(looked.count(), 1);
        EXPECT_EQ(looked.first().at(0).toString(), c.ArrivingText);
        EXPECT_EQ(looked.first().at(1).toByteArray(), c.ArrivingToken);
        looked.clear();
    }

    // A lookup without both of its fields, or with more, is no command of ours.
    QByteArray answer;
    RunClient([&] { answer = Exchange("lookup\nlookup Moor\nlookup a b c\nlookup Moor%20H \n"); });
    EXPECT_EQ(answer, "ok\n");
    ASSERT_EQ(looked.count(), 1);
    EXPECT_EQ(looked.first().at(0).toString(), "Moor H");
    EXPECT_EQ(looked.first().at(1).toByteArray(), "");
}

TEST_F(SingleInstance, SocketLeftByACrashedInstanceIsReplaced) {
    LeaveStaleSocket(TSingleInstance::SocketPath());
    TSingleInstance next;
    ASSERT_EQ(next.Start(), TSingleInstance::TRole::First);
    QSignalSpy opened(&next, &TSingleInstance::OpenRequested);
    QByteArray answer;
    RunClient([&] { answer = Exchange("open\n"); });
    EXPECT_EQ(answer, "ok\n");
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(SingleInstance, TheRuntimeFolderIsUsedOnlyWhenItIsThisUsersWithMode0700) {
    const QString base = FRuntime.Path();
    MakeFolder(base + "/private", 0700);
    MakeFolder(base + "/shared", 01777); // a world-writable folder, as /tmp
    MakeFolder(base + "/readable", 0755);
    MakeFolder(base + "/unwritable", 0500);
    QFile::link(base + "/private", base + "/link");
    MakeFolder(base + "/others", 0700); // another user's, as after su or sudo -u
    const bool asRoot = CanActAsOtherUser();
    if (asRoot) {
        ASSERT_EQ(chown(QFile::encodeName(base + "/others").constData(), OtherUid, OtherUid), 0);
    }

    struct Case {
        QString runtime;
        bool used;
    };
    const Case cases[] = {
        {base + "/private", true},
        {base + "/private/", true},
        {base + "/shared", false},
        {base + "/readable", false},
        {base + "/unwritable", false},
        {base + "/link", false},
        {base + "/link/", false},
        {base + "/missing", false},
        {"private", false}, // relative: the XDG rule ignores it
        {"", false},
    };
    for (const Case& c : cases) {
        qputenv("XDG_RUNTIME_DIR", c.runtime.toLocal8Bit());
        EXPECT_EQ(RuntimeFolder(), c.used ? base + "/private" : FallbackFolder())
            << c.runtime.toStdString();
    }
    if (asRoot) {
        qputenv("XDG_RUNTIME_DIR", (base + "/others").toLocal8Bit());
        EXPECT_EQ(RuntimeFolder(), FallbackFolder());
    }
    // the fallback made for the cases above is private
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(FallbackFolder()).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (!asRoot)
        std::printf("note: skipped another user's runtime folder: %s\n", WithoutOtherUser);
}

TEST_F(SingleInstance, AFallbackNameTakenFirstIsPassedOverAndLaterStartsMeetInTheSameFolder) {
    qunsetenv("XDG_RUNTIME_DIR");
    const QString taken = FallbackFolder();
    // What may stand at the name before the first start; every one of them is passed over.
    const std::vector<std::pair<std::string, std::function<void()>>> plants = {
        {"a link to a private folder of ours",
         [&] {
             MakeFolder(FTemp.Path() + "/ours", 0700);
             QFile::link(FTemp.Path() + "/ours", taken);
         }},
        {"a file", [&] { QFile(taken).open(QIODevice::WriteOnly); }},
        {"a folder of ours open to everyone", [&] { MakeFolder(taken, 0777); }},
        {"another user's folder, mode 0777",
         [&] {
             ASSERT_EQ(RunAsOtherUser({"mkdir", "-m777", taken}), 0);
         }},
        {"another user's folder, mode 0700",
         [&] {
             ASSERT_EQ(RunAsOtherUser({"mkdir", "-m700", taken}), 0);
         }},
    };
    for (const auto& [what, plant] : plants) {
        SCOPED_TRACE(what);
        if (what.starts_with("another") && !CanActAsOtherUser()) {
            std::printf("note: skipped \"%s\": %s\n", what.c_str(), WithoutOtherUser);
            continue;
        }
        ResetTemp();
        plant();
        {
            TSingleInstance first;
            ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
            EXPECT_EQ(TSingleInstance::SocketPath(), FallbackFolder("-1") + "/LOREWICK");
            EXPECT_EQ(TSingleInstance().Start(), TSingleInstance::TRole::Second);
            // the name is freed again: later starts still find the running instance
            QFile::remove(taken);
            QDir(taken).removeRecursively();
            EXPECT_EQ(TSingleInstance().Start(), TSingleInstance::TRole::Second);
        }
    }

    // Every name taken: the start goes on to the system's /tmp, then to an abstract socket
    // (tests/robustness/NoPrivateFolderTest.cpp, where /tmp can be made unusable).
}

TEST_F(SingleInstance, AnotherUsersServerGetsNoHandOver) {
    if (!CanActAsOtherUser())
        GTEST_SKIP() << WithoutOtherUser;
    // Another user's program listening where a careless runtime folder would lead, answering
    // "ok" to anything, as a fake instance would.
    const char* const fakeServer =
        "import os, socket, sys\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind(sys.argv[1]); os.chmod(sys.argv[1], 0o777); s.listen(8)\n"
        "print('listening', flush=True)\n"
        "while True:\n"
        "    c, _ = s.accept(); print('connected', flush=True); c.sendall(b'ok\\n')\n";
    const QString shared = FTemp.Path() + "/shared-runtime";
    QDir().mkpath(shared);
    chmod(QFile::encodeName(shared).constData(), 01777);
    std::unique_ptr<QProcess> fake(
        OtherUserProcess({"/usr/bin/python3", "-c", fakeServer, shared + "/LOREWICK"}));
    fake->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->canReadLine(); }, 10000));
    ASSERT_EQ(fake->readLine(), "listening\n");

    // a shared runtime folder is not used: the start becomes the first in a private one
    qputenv("XDG_RUNTIME_DIR", shared.toLocal8Bit());
    {
        TSingleInstance first;
        EXPECT_EQ(first.Start(), TSingleInstance::TRole::First);
        EXPECT_EQ(TSingleInstance::SocketPath(), FallbackFolder() + "/LOREWICK");
    }

    // the same server found in a private folder of ours: the start refuses to hand over
    ASSERT_EQ(rename(QFile::encodeName(shared + "/LOREWICK").constData(),
                     QFile::encodeName(FRuntime.Path() + "/LOREWICK").constData()),
              0);
    qputenv("XDG_RUNTIME_DIR", FRuntime.Path().toLocal8Bit());
    EXPECT_EQ(MessageOf([] { TSingleInstance().Start(); }),
              QString("The program listening at %1/LOREWICK runs as another user (uid %2); "
                      "Lorewick does not hand over to it")
                  .arg(FRuntime.Path())
                  .arg(OtherUid)
                  .toStdString());
    fake->kill();
    fake->waitForFinished(5000);
}

TEST_F(SingleInstance, TheInstanceServesOnlyItsOwnUser) {
    if (!CanActAsOtherUser())
        GTEST_SKIP() << WithoutOtherUser;
    TSingleInstance first;
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    QSignalSpy opened(&first, &TSingleInstance::OpenRequested);
    // Opened up so that another user can reach the socket at all.
    const QString path = TSingleInstance::SocketPath();
    chmod(QFile::encodeName(FRuntime.Path()).constData(), 0711);
    chmod(QFile::encodeName(path).constData(), 0777);
    // The instance may close the connection before the request is even sent: either way the
    // stranger gets no answer.
    const char* const client = "import socket, sys\n"
                               "s = socket.socket(socket.AF_UNIX); s.settimeout(5)\n"
                               "s.connect(sys.argv[1])\n"
                               "try: s.sendall(b'open\\n'); answer = s.recv(64)\n"
                               "except (ConnectionResetError, BrokenPipeError): answer = b''\n"
                               "print(repr(answer), flush=True)\n";
    TStandardError errors;
    std::unique_ptr<QProcess> stranger(OtherUserProcess({"/usr/bin/python3", "-c", client, path}));
    stranger->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stranger->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(stranger->readAllStandardOutput(), "b''\n") // closed without an answer
        << stranger->readAllStandardError().toStdString();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(errors.Text().contains(
        QString("refused a connection from another user (uid %1)").arg(OtherUid).toUtf8()));

    chmod(QFile::encodeName(FRuntime.Path()).constData(), 0700); // private again, for us
    bool acknowledged = false;
    RunClient([&] { acknowledged = HandOver(TInstanceCommand::Open); });
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(SingleInstance, ConnectionsWithoutACompleteLineAreDroppedWithinAFewSeconds) {
    TSingleInstance first;
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    TRawClient silent(TSingleInstance::SocketPath());
    TRawClient partial(TSingleInstance::SocketPath());
    TRawClient answered(TSingleInstance::SocketPath()); // and silent after its command
    ASSERT_GE(silent.Fd, 0);
    partial.Write("op");
    answered.Write("open\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.Poll() & partial.Poll() & answered.Poll(); },
                                TSingleInstance::IdleTimeoutMs + 5000));
    EXPECT_EQ(silent.Received, "");
    EXPECT_EQ(partial.Received, "");
    EXPECT_EQ(answered.Received, "ok\n");
}

TEST_F(SingleInstance, OutOfDescriptorsTheInstanceSaysSoOnceKeepsListeningAndServesLater) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer itself needs descriptors, so it dies when they run out";
#endif
    TSingleInstance first;
    ASSERT_EQ(first.Start(), TSingleInstance::TRole::First);
    QSignalSpy opened(&first, &TSingleInstance::OpenRequested);
    TStandardError errors;
    TRawClient waiting(TSingleInstance::SocketPath());
    ASSERT_GE(waiting.Fd, 0);

    // Every descriptor number below a lowered limit in use: accepting fails with EMFILE.
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit lowered = saved;
    lowered.rlim_cur = HighestDescriptor() + 8;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers{open("/dev/null", O_RDONLY | O_CLOEXEC)};
    for (int fd; (fd = dup(fillers.front())) >= 0;)
        fillers.push_back(fd);
    waiting.Write("open\n");
    QTest::qWait(1800); // several attempts to accept
    for (const int fd : fillers)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(errors.Text().count("cannot accept connections from other starts (Too many open "
                                  "files); trying again\n"),
              1);
    EXPECT_TRUE(QFileInfo::exists(TSingleInstance::SocketPath()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return waiting.Poll() || waiting.Received == "ok\n"; }, 5000));
    EXPECT_EQ(waiting.Received, "ok\n");
    EXPECT_EQ(opened.count(), 1);
    bool acknowledged = false;
    RunClient([&] { acknowledged = HandOver(TInstanceCommand::Open); });
    EXPECT_TRUE(acknowledged);
}

// Users wait 10 s; only a valid count of milliseconds in the variable shortens that.
TEST(SingleInstanceAnswerWait, IsTenSecondsUnlessTheVariableGivesMilliseconds) {
    const std::pair<const char*, int> cases[] = {{nullptr, 10000}, {"300", 300},    {"0", 0},
                                                 {"-5", 10000},    {"soon", 10000}, {"", 10000}};
    for (const auto& [value, expected] : cases) {
        if (value)
            qputenv("LOREWICK_ANSWER_TIMEOUT_MS", value);
        else
            qunsetenv("LOREWICK_ANSWER_TIMEOUT_MS");
        EXPECT_EQ(TSingleInstance::AnswerWaitMs(), expected) << (value ? value : "unset");
    }
    qunsetenv("LOREWICK_ANSWER_TIMEOUT_MS");
}

TEST_F(SingleInstance, ALaterStartThatGetsNoAnswerInTimeSaysSo) {
    // A server that accepts and never answers, as a stopped instance would.
    const int listener = BoundSocket(TSingleInstance::SocketPath());
    ASSERT_EQ(listen(listener, 4), 0);

    TSingleInstance second;
    ASSERT_EQ(second.Start(), TSingleInstance::TRole::Second);
    EXPECT_EQ(MessageOf([&] { second.Send(TInstanceCommand::Open, 300); }),
              "Lorewick is already running but does not answer (no answer within 0.3 seconds)");

    // Its queue full as well: a later start cannot even connect.
    std::vector<int> queued;
    for (int fd; (fd = Connected(TSingleInstance::SocketPath(), SOCK_NONBLOCK)) >= 0;)
        queued.push_back(fd);
    EXPECT_EQ(MessageOf([] { TSingleInstance().Start(); }),
              "Lorewick is already running but cannot be reached at " +
                  TSingleInstance::SocketPath().toStdString() +
                  " (no connection within 2 seconds)");
    for (const int fd : queued)
        close(fd);
    close(listener);
}
