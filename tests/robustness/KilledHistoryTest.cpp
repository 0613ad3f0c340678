// The program is killed (SIGKILL) while it looks cards up: its history file is always whole,
// and a lookup a second before the kill is in it.
#include "ProgramRuns.h"
#include "support/ConfigHome.h"

#include "history/CardListFile.h"
#include "history/CardStore.h"
#include "platform/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

namespace {

const QStringList Names = {"Abandon", "Badger", "Bayou", "Cabal", "Mirewick Sage", "Zephyr Hound"};

class KilledProgram : public testing::Test {
protected:
    // Starts the program on the fixture's cards and waits until it takes commands.
    void Start() {
        FProcess.start(Program, {"-data", QString::fromStdString(FixturesDir + "app/Data/")});
        ASSERT_TRUE(FProcess.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                QLocalSocket probe;
                probe.connectToServer(TSingleInstance::SocketPath());
                return probe.waitForConnected(200);
            },
            20000));
    }
    // Looks `name` up as a later start does, and waits until the program has done it.
    void LookUp(const QString& name) {
        QLocalSocket socket;
        socket.connectToServer(TSingleInstance::SocketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(InstanceMessageLine({TInstanceCommand::LookUp, name, {}}) + '\n');
        ASSERT_TRUE(socket.waitForReadyRead(10000)) << name.toStdString();
    }
    void Kill() {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    // The file as the program reads it at its next start: false when it would be set aside.
    static bool Whole(std::vector<TCardEntry>& entries) {
        return ParseCardList(ReadFile(RecentCardsPath()).toStdString(), "# Lorewick history",
                             entries);
    }

    TConfigHome FConfig;
    TRuntimeDir FRuntime;
    TEnvFolder FState{"XDG_STATE_HOME"};
    TEnvFolder FData{"XDG_DATA_HOME"};
    QProcess FProcess;
};

} // namespace

TEST_F(KilledProgram, ALookupASecondBeforeTheKillIsKept) {
    Start();
    LookUp("Badger");
    LookUp("Cabal");
    QThread::msleep(1000);
    Kill();
    std::vector<TCardEntry> entries;
    ASSERT_TRUE(Whole(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "Cabal");
    EXPECT_EQ(entries[1].Name, "Badger");
}

TEST_F(KilledProgram, TheHistoryIsWholeAfterAKillAtAnyMoment) {
    std::mt19937 random(std::random_device{}());
    const unsigned seed = random();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    random.seed(seed);
    for (int kill = 0; kill < 6; ++kill) {
        Start();
        // Lookups for a random time, so the kill falls before, during or after a save.
        const int lookups = std::uniform_int_distribution<int>(1, 40)(random);
        for (int i = 0; i < lookups; ++i) {
            LookUp(Names[random() % Names.size()]);
            QThread::msleep(std::uniform_int_distribution<int>(0, 60)(random));
        }
        Kill();
        std::vector<TCardEntry> entries;
        if (QFile::exists(RecentCardsPath())) {
            EXPECT_TRUE(Whole(entries)) << "after kill " << kill;
        }
        EXPECT_FALSE(QFile::exists(RecentCardsPath() + ".bad"));
    }
}
