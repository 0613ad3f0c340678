// Neither $XDG_RUNTIME_DIR nor a temporary folder usable: every start became an instance of
// its own, and a later start never ended.
#include "ProgramRuns.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(NoPrivateFolder, StartsMeetAtTheAbstractSocketAndALaterStartHandsOver) {
    if (!CanActAsOtherUser() || QStandardPaths::findExecutable("unshare").isEmpty() ||
        !QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        GTEST_SKIP() << "needs root, setpriv, unshare and /dev/shm";
    // Outside /tmp, which the test covers with a read-only file system.
    QTemporaryDir home(QStringLiteral("/dev/shm/lorewick-test-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    QDir().mkpath(home.path() + "/config");
    // The program and its cards are copied there too: a build below /tmp would be covered.
    const QString program = home.path() + "/lorewick";
    ASSERT_TRUE(QFile::copy(Program, program));
    const QString data = home.path() + "/Data";
    QDir().mkpath(data);
    const QDir fixture(QString::fromStdString(FixturesDir + "app/Data"));
    for (const QString& file : fixture.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(fixture.filePath(file), data + "/" + file));
    // Every name the start may take in $TMPDIR is taken already.
    const QString temporary = home.path() + "/tmp";
    QDir().mkpath(temporary);
    for (int i = 0; i < 16; ++i)
        WriteFile(temporary + "/lorewick-65532" + (i ? QString("-%1").arg(i) : QString()), "");
    // A user of its own, so no other test's instance shares the abstract name.
    const QString user = "65532";
    ASSERT_EQ(QProcess::execute("chown", {"-R", user + ":" + user, home.path()}), 0);

    const QString script = R"(
        mount -t tmpfs -o ro,size=4k tmpfs /tmp || exit 3
        setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups \
            "$PROGRAM" -auto -data "$DATA" 2>"$HOME/first.log" &
        first=$!
        for i in $(seq 200); do
            grep -q "@lorewick-$USER_ID\$" /proc/net/unix && break
            sleep 0.1
        done
        timeout 10 setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups \
            "$PROGRAM" -data "$DATA" 2>"$HOME/second.log"
        echo "second $?"
        kill -0 $first && echo "first running"
        kill $first
        wait $first
    )";
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", temporary);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("USER_ID", user);
    environment.insert("PROGRAM", program);
    environment.insert("DATA", data);
    run.setProcessEnvironment(environment);
    run.start("unshare", {"--mount", "--propagation", "private", "sh", "-c", script});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    const QString first = QString::fromUtf8(ReadFile(home.path() + "/first.log"));
    const QString second = QString::fromUtf8(ReadFile(home.path() + "/second.log"));
    EXPECT_TRUE(output.contains("second 0\nfirst running\n"))
        << output.toStdString() << second.toStdString();
    EXPECT_TRUE(first.contains(QString("Found no private folder for the single-instance "
                                       "socket: %1/lorewick-%2 to %1/lorewick-%2-15 belong to "
                                       "other users or are not folders with mode 0700")
                                   .arg(temporary, user)))
        << first.toStdString();
    EXPECT_TRUE(first.contains("Cannot create the folder /tmp/lorewick-" + user + ": Read-only"))
        << first.toStdString();
    EXPECT_TRUE(first.contains("using @lorewick-" + user)) << first.toStdString();
}
