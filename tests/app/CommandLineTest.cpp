// The command-line modes, run through the built program on temporary folders.
#include "app/CommandLine.h"
#include "common/PackStream.h"
#include "support/ConfigHome.h"
#include "support/TestPaths.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Outcome of one run of the program. ExitCode is -1 when the process did not end normally, for
// example when it crashed. Out and Err hold standard output and standard error, decoded as UTF-8.
struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs the program without a display, with its own empty settings and runtime folders, so
// a mode that touched settings or the single-instance socket would leave traces there.
class CommandLine : public testing::Test {
protected:
    // Starts `program` with the current environment, minus every variable that could give it a
    // display. HOME points at FHome and the XDG data variables are removed, so the per-user data
    // folder falls under FHome. A non-empty `platform` is put back as QT_QPA_PLATFORM; the "xcb"
    // runs use this to force the X11 plugin with no display, where loading it would abort. The run
    // gets 60 s to finish; a timeout fails the check but still returns a TRun.
    TRun Run(const QStringList& arguments, const QString& program = BuiltProgram(),
             const QString& platform = QString()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without these, a run on a desktop could open a window or reach a real display, and no
        // display is the condition every mode is checked under.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        if (!platform.isEmpty())
            environment.insert("QT_QPA_PLATFORM", platform);
        // With XDG_DATA_HOME unset, the program falls back to $HOME/.local/share. That path is
        // FHome, which is what ImportWithoutDataFillsTheUsersOwnFolder relies on.
        environment.remove("XDG_DATA_HOME");
        environment.remove("XDG_DATA_DIRS");
        environment.insert("HOME", FHome.path());

        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
        // exitCode() means something only after a normal exit, so a crash is reported as -1 rather
        // than as whatever code was left over.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    static QString BuiltProgram() { return QString::fromStdString(BinDir + "lorewick"); }

    // A data folder with the sample's sources in it.
    QString SampleData(const QString& data) {
        // Copies each of SourceFiles from SampleDir under `data`, keeping the relative path,
        // subfolders included. A test can then delete a single source, as the import-error test
        // does with cardindex/index.txt.
        for (const std::string& name : SourceFiles)
            WriteFile(data.toStdString() + "/" + name, ReadFile(SampleDir + name));
        return data;
    }
    // The usual data folder: Data inside the test's own work folder.
    QString SampleData() { return SampleData(FWork.path() + "/Data"); }

    // Fails once per folder that holds any entry, hidden ones included, and names that folder.
    // FConfig and FRuntime are the settings and runtime folders the program inherits, so an empty
    // folder means the mode wrote no settings and opened no socket file.
    void ExpectNoTraces() {
        for (const QString& folder : {FConfig.Path(), FRuntime.Path()})
            EXPECT_TRUE(QDir(folder)
                            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                            .isEmpty())
                << folder.toStdString();
    }

    // Inherited by the program.
    TConfigHome FConfig;
    TRuntimeDir FRuntime;
    // Becomes the program's HOME, so everything it writes below HOME is deleted with the test.
    QTemporaryDir FHome;
    // Holds the data folders, picture folders and archives a test creates; it is deleted when the
    // test ends.
    QTemporaryDir FWork;
};

// The import switch is accepted with the "-", "/" and "\" prefixes and in any letter case. Each
// line printed names a written file and its record count, in the order oracle, cards_index,
// cards_summary.
TEST_F(CommandLine, ImportWritesTheFilesAndPrintsTheirRecordCountsWithAnyPrefix) {
    const QString data = SampleData();
    // All three runs import into the same folder, so importing again over earlier results must
    // give the same counts.
    for (const char* importSwitch : {"-import", "/Import", "\\IMPORT"}) {
        const TRun run = Run({importSwitch, "-data", data});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out, data + "/oracle.xml: 62 records\n" + data +
                               "/cards_index.xml: 61 records\n" + data +
                               "/cards_summary.xml: 23 records\n");
    }
    EXPECT_TRUE(QFile::exists(data + "/cards_summary.xml"));
    ExpectNoTraces();
}

// Deleting the card index makes the second step fail after the first has printed. Standard output
// therefore stops after the oracle line, so the steps run in order and stop at the first failure.
// The switch order, -data before -import, does not matter.
TEST_F(CommandLine, ImportErrorGoesToStandardErrorWithStatusOne) {
    const QString data = SampleData();
    QFile::remove(data + "/cardindex/index.txt");
    const TRun run = Run({"-data", data, "-import"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, data + "/oracle.xml: 62 records\n");
    EXPECT_TRUE(run.Err.contains("Cannot open file \"" + data + "/cardindex/index.txt\". "))
        << run.Err.toStdString();
}

// Builds a minimal data folder. One oracle file holds three cards, each block ended by a blank
// line with CRLF endings; the other sources are empty files, and the summary has a single entry
// for Ember. Import must succeed before anything is printed.
TEST_F(CommandLine, PrintShowsTheFirstCardBeginningWithTheText) {
    const QString data = FWork.path() + "/Data";
    WriteFile(data + "/oracle/ORT110-01-03.txt",
              "Embermaw\r\n{R}\r\nInstant\r\nBurn.\r\n\r\nEmber\r\n{1}\r\nSorcery\r\nSpark.\r\n\r\n"
              "\xC6ther Vane\r\n{U}\r\nArtifact\r\nFloat.\r\n\r\n");
    WriteFile(data + "/oracle/ORUnglued.txt", "");
    WriteFile(data + "/oracle/ORPortal.txt", "");
    WriteFile(data + "/cardindex/index.txt", "");
    WriteFile(data + "/summary/rule-cards.html",
              "<b><a name=\"Ember\">x</a></b><li type=disc>Sparks fly.</ul>");
    ASSERT_EQ(Run({"-import", "-data", data}).ExitCode, 0);

    struct TCase {
        QString Text;
        QString Expected;
    };
    // "ember" starts both Ember and Embermaw, and the shorter Ember is printed. "EMBERM" shows
    // matching ignores case. A card's summary text is printed after a line of 40 dashes only when
    // the card has one; Embermaw, with no summary, has no dash line.
    const TCase cases[] = {
        {"ember",
         "Ember\n\nEmber\n{1}\nSorcery\n\nSpark.\n" + QString(40, '-') + "\nSparks fly.\n"},
        {"EMBERM", "Embermaw\n\nEmbermaw\n{R}\nInstant\n\nBurn.\n"},
        {QString::fromUtf8("\xC3\xA6th"),
         QString::fromUtf8("\xC3\x86ther Vane\n\n\xC3\x86ther Vane\n{U}\nArtifact\n\nFloat.\n")},
    };
    for (const TCase& c : cases) {
        const TRun run = Run({"/print", c.Text, "-data", data});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out, c.Expected) << c.Text.toStdString();
    }

    // An unmatched text gives status 1, nothing on standard output and the message on standard
    // error.
    const TRun missing = Run({"-print", "Zephyr", "-data", data});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Out.isEmpty());
    EXPECT_TRUE(missing.Err.contains("No card matches \"Zephyr\".")) << missing.Err.toStdString();
    // No name begins with a decklist line, but it names a card all the same.
    const TRun line = Run({"-print", "3x Embermaws (OR) 12", "-data", data});
    EXPECT_EQ(line.ExitCode, 0) << line.Err.toStdString();
    EXPECT_TRUE(line.Out.startsWith("Embermaw\n\n")) << line.Out.toStdString();
    // Importing and printing must also leave the settings and runtime folders empty.
    ExpectNoTraces();
}

// One file sits at the top of the folder and one in a subfolder. Both count as entries, and each
// keeps its relative path inside the archive.
TEST_F(CommandLine, PackWritesEveryFileBelowTheFolderIntoTheArchive) {
    const QString folder = FWork.path() + "/pictures";
    WriteFile(folder + "/W.gif", "white");
    WriteFile(folder + "/sub/U.gif", "blue");
    const QString archive = FWork.path() + "/Images";
    const TRun run = Run({"-pack", folder, archive});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, archive + ": 2 entries\n");
    // A file in the archive is opened by joining the archive path and the entry's relative path,
    // as if the archive were a folder.
    TPackFileStream entry((archive + "/sub/U.gif").toStdString(), fmOpenRead);
    EXPECT_EQ(entry.readAll(), "blue");
}

TEST_F(CommandLine, HelpNamesEveryModeAndSwitch) {
    const TRun run = Run({"-help"});
    EXPECT_EQ(run.ExitCode, 0);
    for (const char* name : {"-import", "-print TEXT", "-pack FOLDER ARCHIVE", "-data DIR", "-auto",
                             "-debug", "-search", "-help"})
        EXPECT_TRUE(run.Out.contains(name)) << name;
}

// Each of these lacks a value its switch needs: the text of -print, the second folder of -pack,
// the folder of -data. Each must give status 2 and the usage text on standard error.
TEST_F(CommandLine, ModeWithoutItsValuesIsAUsageError) {
    for (const QStringList& arguments : {QStringList{"-print"}, QStringList{"-pack", "only-folder"},
                                         QStringList{"-import", "-data"}}) {
        const TRun run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.Err.contains("Usage:")) << arguments.join(' ').toStdString();
    }
}

// The prefixes are "-", "/", "\" and "--", and names match in any case. The first argument is the
// program and is never read as a switch. A word right after -data is its value, so "/print" here
// is not a switch. "-/version" mixes two prefixes and does not count, and "import" with no prefix
// is not a switch.
TEST(HasSwitch, KnowsTheFourPrefixesAndNothingElse) {
    const QStringList arguments = {"/usr/bin/auto", "-Auto",   "/DEBUG", "\\search", "import",
                                   "-data",         "/print",  "--pack", "a",        "b",
                                   "-/version",     "--Import"};
    EXPECT_TRUE(HasSwitch(arguments, "auto"));
    EXPECT_TRUE(HasSwitch(arguments, "debug"));
    EXPECT_TRUE(HasSwitch(arguments, "Search"));
    EXPECT_TRUE(HasSwitch(arguments, "pack")) << "the GNU spelling";
    EXPECT_TRUE(HasSwitch(arguments, "import")) << "the GNU spelling";
    EXPECT_FALSE(HasSwitch(arguments, "print")) << "the value of -data";
    EXPECT_FALSE(HasSwitch(arguments, "version")) << "two prefixes";
    EXPECT_FALSE(HasSwitch({"-auto"}, "auto")) << "the program itself";
    EXPECT_TRUE(HasSwitch({"x", "--auto", "--debug"}, "auto"));
    EXPECT_TRUE(HasSwitch({"x", "--auto", "--debug"}, "debug"));
    // SwitchValue gives the word after the switch; a switch in last place has no value, so the
    // result is nullopt.
    EXPECT_EQ(SwitchValue(arguments, "data"), QString("/print"));
    EXPECT_EQ(SwitchValue({"x", "-data"}, "data"), std::nullopt);
}

// Words that are neither switches nor their values are a card name to look up.
TEST(LookUpArgument, JoinsThePlainWords) {
    // "-data" takes "Moor" and "-print" takes "Hound", leaving only the bare word "auto". "-pack"
    // takes both of the words after it, and "-session" takes "id". An argument list holding only
    // the program name has no text to look up.
    const struct {
        QStringList Arguments;
        std::optional<QString> Text;
    } cases[] = {
        {{"lorewick", "Moor Hound"}, "Moor Hound"},
        {{"lorewick", "-auto", "Moor", "Hound"}, "Moor Hound"},
        {{"lorewick", "-data", "Moor", "-print", "Hound", "auto"}, "auto"},
        {{"lorewick", "-pack", "a", "b"}, std::nullopt},
        {{"lorewick", "-session", "id", "-search"}, std::nullopt},
        {{"Moor Hound"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookUpArgument(c.Arguments), c.Text) << c.Arguments.join(' ').toStdString();
}

// No display is needed to be told, and nothing starts: no settings, no socket.
TEST_F(CommandLine, UnknownSwitchEndsWithStatusTwoBeforeAnyDisplay) {
    // Runs on the X11 platform with no display, so reaching platform loading would abort instead
    // of printing the message. The named argument is the first unknown one, and "-x" is named even
    // though "--help" comes before it. A lone "-" is unknown too. The message must match exactly,
    // with nothing on standard output.
    const struct {
        QStringList Arguments;
        const char* Named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-frobnicate"}, "-frobnicate"},
        {{"Moor", "/Quiet", "-import"}, "/Quiet"},
        {{"-print", "x", "-"}, "-"},
        {{"-auto", "--help", "-x"}, "-x"},
    };
    for (const auto& c : cases) {
        const TRun run = Run(c.Arguments, BuiltProgram(), "xcb");
        const std::string what = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(run.ExitCode, 2) << what << "\n" << run.Err.toStdString();
        EXPECT_EQ(run.Err, QString("lorewick: unknown option '%1'\n"
                                   "Try 'lorewick --help' for the list of switches.\n")
                               .arg(c.Named))
            << what;
        EXPECT_TRUE(run.Out.isEmpty()) << what;
    }
    ExpectNoTraces();
}

// Each spelling of version and help must print and exit 0 without loading a platform plugin.
// LOREWICK_VERSION is a string literal joined to the expected text at compile time.
TEST_F(CommandLine, VersionAndHelpNeedNoDisplay) {
    // The X11 platform without a display: loading a platform plugin would abort the program.
    for (const char* versionSwitch : {"--version", "-version", "/Version"}) {
        const TRun run = Run({versionSwitch}, BuiltProgram(), "xcb");
        EXPECT_EQ(run.ExitCode, 0) << versionSwitch << run.Err.toStdString();
        EXPECT_EQ(run.Out, "Lorewick " LOREWICK_VERSION "\n") << versionSwitch;
    }
    for (const char* helpSwitch : {"--help", "-h", "-HELP"}) {
        const TRun run = Run({helpSwitch}, BuiltProgram(), "xcb");
        EXPECT_EQ(run.ExitCode, 0) << helpSwitch << run.Err.toStdString();
        EXPECT_TRUE(run.Out.startsWith("Usage: lorewick")) << helpSwitch;
    }
}

// Each place must be found after the start of the one before, so the help lists them in this
// order. max() keeps `at` from moving back when a place is missing and indexOf returns -1; that
// place has already failed its check.
TEST_F(CommandLine, HelpGivesTheDataFolderOrder) {
    const QString help = Run({"-help"}).Out;
    const QStringList places = {"1. DIR of -data", "2. the folder \"Data\" beside the program",
                                "3. $XDG_DATA_HOME/lorewick/Data", "4. ../share/lorewick/Data",
                                "5. lorewick/Data below each folder of $XDG_DATA_DIRS"};
    qsizetype at = 0;
    for (const QString& place : places) {
        const qsizetype found = help.indexOf(place, at);
        EXPECT_GT(found, at) << place.toStdString();
        at = std::max(at, found);
    }
}

// A folder name with Cyrillic letters, spaces and quotes: the program run from it, its data
// folder, the import's sources and results and the pictures' archive all live there.
TEST_F(CommandLine, AnyFolderNameWorksAndMessagesSpellItAsItIs) {
    // A folder name with spaces and both kinds of quote, so paths that are quoted or split badly
    // would break.
    const QString odd =
        FWork.path() + QString::fromUtf8("/\xD0\x96\xD1\x83\xD0\xBA \"\xD0\xB8\" 'x'");
    const QString program = odd + "/bin/lorewick";
    ASSERT_TRUE(QDir().mkpath(odd + "/bin/Data"));
    // A copy of the program with a Data folder beside it that holds the built database, with no
    // -data given. Place 2 of the data folder order is checked here.
    ASSERT_TRUE(QFile::copy(BuiltProgram(), program));
    for (const char* name : {"oracle.xml", "cards_summary.xml", "Images"})
        ASSERT_TRUE(
            QFile::copy(QString::fromStdString(BuiltDataDir) + name, odd + "/bin/Data/" + name));
    const TRun copied = Run({"-print", "Salt"}, program);
    EXPECT_EQ(copied.ExitCode, 0) << copied.Err.toStdString();
    EXPECT_TRUE(copied.Out.startsWith("Salt & Ember\n")) << copied.Out.toStdString();

    // Then the sample sources are imported into a second data folder under the same odd name.
    const QString data = SampleData(odd + "/Data");
    const TRun import = Run({"-import", "-data", data});
    EXPECT_EQ(import.ExitCode, 0) << import.Err.toStdString();
    EXPECT_TRUE(import.Out.startsWith(data + "/oracle.xml: 62 records\n"))
        << import.Out.toStdString();
    // The single picture goes into another folder with a non-ASCII name and is packed into the
    // imported data folder. The count line says "1 entries", with no singular form.
    WriteFile(
        odd + QString::fromUtf8("/\xD1\x81\xD0\xB8\xD0\xBC\xD0\xB2\xD0\xBE\xD0\xBB\xD1\x8B/G.gif"),
        ReadFile(QString::fromStdString(SampleDir) + "images/G.gif"));
    const TRun pack =
        Run({"-pack",
             odd + QString::fromUtf8("/\xD1\x81\xD0\xB8\xD0\xBC\xD0\xB2\xD0\xBE\xD0\xBB\xD1\x8B"),
             data + "/Images"});
    EXPECT_EQ(pack.Out, data + "/Images: 1 entries\n") << pack.Err.toStdString();
    // Printing from the freshly imported data must give the very output of the built database for
    // this card.
    const TRun print = Run({"-data", data, "-print", "Salt"});
    EXPECT_EQ(print.Out, copied.Out) << print.Err.toStdString();

    // A data folder that does not exist is named as given, with a trailing slash, and gives status
    // 1.
    const TRun missing = Run({"-print", "Salt", "-data", odd + "/none"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains("Data folder: " + odd + "/none/\nThis folder does not exist."))
        << missing.Err.toStdString();
}

// Without -data, import writes to $HOME/.local/share/lorewick/Data, which is under FHome here. The
// sources must already be there.
TEST_F(CommandLine, ImportWithoutDataFillsTheUsersOwnFolder) {
    const QString user = FHome.path() + "/.local/share/lorewick/Data";
    SampleData(user);
    const TRun run = Run({"-import"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.startsWith(user + "/oracle.xml: 62 records\n")) << run.Out.toStdString();
    EXPECT_TRUE(QFile::exists(user + "/cards_summary.xml"));
}

// Without cards, "-print" says what the main window says: the folder, what is wrong, and how
// to import.
TEST_F(CommandLine, PrintWithoutAUsableDatabaseSaysWhereWhatAndHowToImport) {
    // One database state. What labels the case and also decides whether the folder is made. A null
    // byte array means the file is not written, while an empty but non-null one would be written
    // as an empty file.
    struct TCase {
        const char* What;
        QByteArray Oracle; // null: no file
        QByteArray Summary;
        QString Problem;
    };
    const QString dir = FWork.path() + "/Data";
    const TCase cases[] = {
        {"no folder", {}, {}, "\nThis folder does not exist.\n"},
        {"an empty folder",
         {},
         {},
         "\nThe database files oracle.xml and cards_summary.xml are not in this folder.\n"},
        {"a damaged file", "<cards><card name=", "<cards/>",
         "): " + dir + "/oracle.xml [line 1 pos"},
        {"an empty database", "<cards/>", "<cards/>", "\nThe database holds no cards.\n"},
    };
    for (const TCase& c : cases) {
        // Each case starts from no folder at all, so no file is left over from the case before.
        QDir(dir).removeRecursively();
        if (std::string_view(c.What) != "no folder")
            QDir().mkpath(dir);
        if (!c.Oracle.isNull())
            WriteFile(dir + "/oracle.xml", c.Oracle);
        if (!c.Summary.isNull())
            WriteFile(dir + "/cards_summary.xml", c.Summary);
        const TRun run = Run({"-print", "Salt", "-data", dir});
        EXPECT_EQ(run.ExitCode, 1) << c.What;
        EXPECT_TRUE(run.Out.isEmpty()) << c.What;
        // Every failing state must give the same four parts: the header, the folder with a
        // trailing slash, the case's own problem, and instructions ending in an import command
        // with the folder in single quotes. For the damaged file, the problem is the parse
        // position within oracle.xml.
        for (const QString& part :
             {QString("No cards to show."), "Data folder: " + dir + "/\n", c.Problem,
              "summary/rule-cards.html into " + dir + "/ and run:\nlorewick -import -data '" + dir +
                  "/'\n"})
            EXPECT_TRUE(run.Err.contains(part)) << c.What << ": " << part.toStdString() << "\n"
                                                << run.Err.toStdString();
    }
}

} // namespace
