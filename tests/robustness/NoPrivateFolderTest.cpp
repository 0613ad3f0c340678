// Neither $XDG_RUNTIME_DIR nor a temporary folder usable: every start became an instance of
// its own, and a later start never ended.
#include "ProgramRuns.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A user of its own (so no other test's instance shares the abstract name), a home outside
// /tmp (which the script covers with a read-only file system) holding the program and its
// cards, and a $TMPDIR where every name a start may take is taken already.
class TNoPrivateFolder {
public:
    explicit TNoPrivateFolder(const QString& user)
        : FUser(user), FHome(QStringLiteral("/dev/shm/lorewick-test-XXXXXX")) {}

    static bool Possible() {
        return CanActAsOtherUser() && !QStandardPaths::findExecutable("unshare").isEmpty() &&
               QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    }

    void Prepare() {
        ASSERT_TRUE(FHome.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(FHome.path()).constData(), 0755), 0);
        QDir().mkpath(FHome.path() + "/config");
        ASSERT_TRUE(QFile::copy(Program, FHome.path() + "/lorewick"));
        QDir().mkpath(FHome.path() + "/Data");
        const QDir fixture(QString::fromStdString(FixturesDir + "app/Data"));
        for (const QString& file : fixture.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixture.filePath(file), FHome.path() + "/Data/" + file));
        QDir().mkpath(Temporary());
        for (int i = 0; i < 16; ++i)
            WriteFile(Temporary() + "/lorewick-" + FUser + (i ? QString("-%1").arg(i) : ""), "");
        ASSERT_EQ(QProcess::execute("chown", {"-R", FUser + ":" + FUser, FHome.path()}), 0);
    }

    // Runs `script` as root in a mount namespace of its own, with $USER_ID, $PROGRAM, $DATA
    // and $HOME set, `$as_user COMMAND...` and `wait_for_abstract_name` defined; its standard
    // output.
    QString Run(const QString& script) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", Temporary());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", FHome.path());
        environment.insert("XDG_CONFIG_HOME", FHome.path() + "/config");
        environment.insert("USER_ID", FUser);
        environment.insert("PROGRAM", FHome.path() + "/lorewick");
        environment.insert("DATA", FHome.path() + "/Data");
        run.setProcessEnvironment(environment);
        const QString prelude = R"(
            mount -t tmpfs -o ro,size=4k tmpfs /tmp || exit 3
            as_user="setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups"
            wait_for_abstract_name() {
                for i in $(seq 200); do
                    grep -q "@lorewick-$USER_ID\$" /proc/net/unix && return
                    sleep 0.1
                done
            }
        )";
        run.start("unshare", {"--mount", "--propagation", "private", "sh", "-c", prelude + script});
        EXPECT_TRUE(run.waitForFinished(60000));
        return QString::fromUtf8(run.readAllStandardOutput());
    }

    QString Log(const QString& name) const {
        return QString::fromUtf8(ReadFile(FHome.path() + "/" + name));
    }
    QString Temporary() const { return FHome.path() + "/tmp"; }

private:
    QString FUser;
    QTemporaryDir FHome;
};

} // namespace

TEST(NoPrivateFolder, StartsMeetAtTheAbstractSocketAndALaterStartHandsOver) {
    if (!TNoPrivateFolder::Possible())
        GTEST_SKIP() << "needs root, setpriv, unshare and /dev/shm";
    const QString user = "65532";
    TNoPrivateFolder folders(user);
    folders.Prepare();
    const QString output = folders.Run(R"(
        $as_user "$PROGRAM" -auto -data "$DATA" 2>"$HOME/first.log" &
        first=$!
        wait_for_abstract_name
        timeout 10 $as_user "$PROGRAM" -data "$DATA" 2>"$HOME/second.log"
        echo "second $?"
        kill -0 $first && echo "first running"
        kill $first
        wait $first
    )");
    const QString first = folders.Log("first.log");
    EXPECT_TRUE(output.contains("second 0\nfirst running\n"))
        << output.toStdString() << folders.Log("second.log").toStdString();
    EXPECT_TRUE(first.contains(QString("Found no private folder for the single-instance "
                                       "socket: %1/lorewick-%2 to %1/lorewick-%2-15 belong to "
                                       "other users or are not folders with mode 0700")
                                   .arg(folders.Temporary(), user)))
        << first.toStdString();
    EXPECT_TRUE(first.contains("Cannot create the folder /tmp/lorewick-" + user + ": Read-only"))
        << first.toStdString();
    EXPECT_TRUE(first.contains("using @lorewick-" + user)) << first.toStdString();
}

// When another user holds the abstract name too, nothing is left: the start says why and
// ends at once instead of waiting behind a box nobody may be there to answer.
TEST(NoPrivateFolder, AStartThatFindsTheLastNameTakenByAnotherUserSaysWhyAndEnds) {
    if (!TNoPrivateFolder::Possible())
        GTEST_SKIP() << "needs root, setpriv, unshare and /dev/shm";
    const QString user = "65531";
    TNoPrivateFolder folders(user);
    folders.Prepare();
    const QString output = folders.Run(QString(R"(
        setpriv --reuid=%1 --regid=%1 --clear-groups /usr/bin/python3 -c '
import socket, time
s = socket.socket(socket.AF_UNIX)
s.bind("\0lorewick-%2")
s.listen()
time.sleep(30)' &
        squatter=$!
        wait_for_abstract_name
        timeout 5 $as_user "$PROGRAM" -data "$DATA" 2>"$HOME/start.log"
        echo "start $?"
        kill $squatter
        wait $squatter
    )")
                                           .arg(OtherUid)
                                           .arg(user));
    const QString start = folders.Log("start.log");
    EXPECT_TRUE(output.contains("start 1\n")) << output.toStdString() << start.toStdString();
    EXPECT_TRUE(start.contains(QString("Lorewick: The program listening at @lorewick-%1 runs as "
                                       "another user (uid %2); Lorewick does not hand over to it")
                                   .arg(user)
                                   .arg(OtherUid)))
        << start.toStdString();
}
