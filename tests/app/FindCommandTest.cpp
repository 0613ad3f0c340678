// "lorewick -find QUERY", run through the built program on the sample cards.
#include "support/ConfigHome.h"
#include "support/TestPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Outcome of one run; ExitCode is -1 when the process did not end normally.
struct TFindRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Without a display and with folders of its own, on the data folder `data`.
class FindCommand : public testing::Test {
protected:
    // Always puts "-data" and `data` before the test's arguments, so the data folder is fixed
    // unless a test passes another. The environment holds no display and no XDG data folders, with
    // HOME in a temporary folder.
    TFindRun Run(const QStringList& arguments, const std::string& data = BuiltDataDir) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            environment.remove(name);
        environment.insert("HOME", FHome.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(BinDir + "lorewick"),
                      QStringList{"-data", QString::fromStdString(data)} + arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    TConfigHome FConfig;
    TRuntimeDir FRuntime;
    QTemporaryDir FHome;
};

} // namespace

// Matches print one name per line in the card list's order; success gives status 0 and leaves
// standard error empty.
TEST_F(FindCommand, PrintsTheFoundNamesInTheListsOrder) {
    const TFindRun red = Run({"-find", "t:creature c:r mv<=2"});
    EXPECT_EQ(red.ExitCode, 0) << red.Err.toStdString();
    EXPECT_EQ(red.Out, "Ashen Lamplighter\nGrimward Tinker\nKnock-Knock Gremlin\n");
    EXPECT_EQ(red.Err, "");

    // Sorted as the card list sorts, accents ignored; the text is UTF-8.
    const TFindRun multicoloured = Run({"/FIND", "c:m"});
    EXPECT_EQ(multicoloured.Out, QString::fromUtf8("F\xC3\xAD"
                                                   "adh Warden\nMirewalker Pact\nRattlebone "
                                                   "Mob\nSalt & Ember\nThornwhistle Druid\n"));
    // The query is given in upper case and still matches names written in lower case.
    const TFindRun accented =
        Run({"-find", QString::fromUtf8("K\xC3\x84RV\xC3\x96LD or -e:or e:po r:r")});
    EXPECT_EQ(accented.Out, QString::fromUtf8("K\xC3\xA1rv\xC3\xB6ld Skald\nLamp of the "
                                              "Watch\nSaint Ilse's Shelter\n"));
}

// Finding nothing gives status 1 and the no-match line. A query that cannot be parsed gives status
// 2 and names the faulty term in backticks with the reason.
TEST_F(FindCommand, NoMatchIsStatusOneAndABadQueryStatusTwo) {
    const TFindRun none = Run({"-find", "t:dragon"});
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_EQ(none.Out, "");
    EXPECT_EQ(none.Err, "No card matches \"t:dragon\".\n");

    const TFindRun bad = Run({"-find", "t:creature mv>>3"});
    EXPECT_EQ(bad.ExitCode, 2);
    EXPECT_EQ(bad.Out, "");
    EXPECT_EQ(bad.Err, "`mv>>3`: '>>' is not a comparison\n");

    // A bad query is named before the data folder is read.
    EXPECT_EQ(Run({"-find", "(lamp"}, "/nonexistent/").Err, "`(lamp`: '(' is not closed\n");

    // -find without a query is a usage error: status 2, with the help naming "-find QUERY".
    const TFindRun missing = Run({"-find"});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_TRUE(missing.Err.contains("-find QUERY")) << missing.Err.toStdString();
}

// Without "cards_index.xml" the rest still works; set and rarity terms say once why they find
// nothing.
TEST_F(FindCommand, WorksWithoutTheCardIndex) {
    // A fixture folder without cards_index.xml.
    const std::string folder = FixturesDir + "find/";
    const TFindRun golem = Run({"-find", "t:golem"}, folder);
    EXPECT_EQ(golem.ExitCode, 0);
    EXPECT_EQ(golem.Out, "Stone & Bone\n");
    EXPECT_EQ(golem.Err, "");

    // Two terms need the index, yet the warning appears once, and the no-match line still comes
    // last.
    const TFindRun set = Run({"-find", "e:or or r:c"}, folder);
    EXPECT_EQ(set.ExitCode, 1);
    EXPECT_EQ(set.Err.count("cards_index.xml"), 1) << set.Err.toStdString();
    EXPECT_TRUE(set.Err.endsWith("No card matches \"e:or or r:c\".\n")) << set.Err.toStdString();
}
