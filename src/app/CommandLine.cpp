#include "app/CommandLine.h"

#include "app/CardList.h"
#include "app/CardListDialog.h"
#include "app/EmptyState.h"
#include "app/FindCommand.h"
#include "app/ForgivingLookup.h"
#include "app/NameIndex.h"
#include "common/Exception.h"
#include "common/FileNames.h"
#include "common/PackStream.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "data/DataFolder.h"
#include "data/xLib.h"
#include "find/Query.h"
#include "history/CardStore.h"
#include "import/Import.h"
#include "view/CardPage.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <functional>

namespace {

const char* const Usage =
    "Usage: lorewick [switches] [CARD NAME]\n"
    "\n"
    "Without a mode the main window starts (one per user). A card name given looks that\n"
    "text up, as -search does with a selection.\n"
    "  -auto                 start hidden; the window opens with the hotkey or the tray icon\n"
    "                        (the cards are read in the background a few seconds later)\n"
    "  -debug                closing the main window ends the program\n"
    "  -search               ask the running instance to look up the selected text, as the\n"
    "                        search hotkey does\n"
    "\n"
    "Modes (no window):\n"
    "  -import               convert the sources in the data folder into its database files\n"
    "                        (without -data: in 2. below when it exists and can be written,\n"
    "                        else in the user's own folder, 3. below)\n"
    "  -print TEXT           print the card that TEXT names, as a lookup finds it\n"
    "  -find QUERY           print the name of every card QUERY finds, in the list's order\n"
    "                        (status 1: none found, 2: the query cannot be read); QUERY is\n"
    "                        one argument: quote it (lorewick -find 't:creature c:r mv<=2')\n"
    "  -pack FOLDER ARCHIVE  pack every file below FOLDER into the packed archive ARCHIVE\n"
    "  -recent               print the cards shown last, newest first, each with its time\n"
    "  -favourites           print the favourite cards by name, one a line\n"
    "  -help, -h, --help     print this text\n"
    "  -version, --version   print the program's version\n"
    "\n"
    "The queries of -find and of the find panel (Ctrl+F): words in the name, \"a phrase\",\n"
    "!\"Exact Name\", o: rules text, fo: with reminder text, ru: rulings, t: type, e: set,\n"
    "r: rarity, c: colours (wubrg, c colourless, m two or more), mv pow tou with\n"
    "= != < <= > >= and a number; terms side by side all hold; or; - for not; (...).\n"
    "\n"
    "In every mode, the window too:\n"
    "  -data DIR             use DIR as the data folder\n"
    "\n"
    "The data folder is the first of:\n"
    "  1. DIR of -data;\n"
    "  2. the folder \"Data\" beside the program, when it exists;\n"
    "  3. $XDG_DATA_HOME/lorewick/Data (~/.local/share/lorewick/Data), when it holds a\n"
    "     database;\n"
    "  4. ../share/lorewick/Data from the program's folder, when it exists;\n"
    "  5. lorewick/Data below each folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share).\n"
    "The import reads oracle/ORT110-01-03.txt, oracle/ORUnglued.txt, oracle/ORPortal.txt,\n"
    "cardindex/index.txt and summary/rule-cards.html in that folder. A picture the data\n"
    "folder's \"Images\" lacks is taken from the data folder the program was shipped with.\n"
    "\n"
    "In the window F6 moves the focus to the card shown and back. Screen readers (AT-SPI)\n"
    "hear every card shown; cost and tap symbols read as written in braces: \"{1}{R}\".\n"
    "\n"
    "A later start hands its command to the running program through a socket in\n"
    "$XDG_RUNTIME_DIR (else a private folder in $TMPDIR or /tmp, else an abstract socket);\n"
    "when none can be had, it says why and ends with status 1.\n"
    "\n"
    "Switches begin with \"-\", \"--\", \"/\" or \"\\\" and ignore letter case; an unknown\n"
    "switch ends the program with status 2.\n";

// --- the switches ----------------------------------------------------------------------

struct TSwitch {
    const char* Name;
    int ValueCount; // how many arguments after the switch are its values
};

// Every switch of the program: a new switch is added here, and to the usage above.
constexpr TSwitch KnownSwitches[] = {
    {"auto", 0}, {"debug", 0},  {"search", 0},     {"import", 0}, {"print", 1},
    {"pack", 2}, {"data", 1},   {"help", 0},       {"h", 0},      {"version", 0},
    {"find", 1}, {"recent", 0}, {"favourites", 0},
};

// The options that Qt's application object reads itself; a session manager restarts the
// program with "-session ID".
constexpr TSwitch QtOptions[] = {
    {"platform", 1},
    {"platformpluginpath", 1},
    {"platformtheme", 1},
    {"plugin", 1},
    {"qwindowgeometry", 1},
    {"qwindowicon", 1},
    {"qwindowtitle", 1},
    {"reverse", 0},
    {"session", 1},
    {"display", 1},
    {"geometry", 1},
    {"style", 1},
    {"stylesheet", 1},
    {"widgetcount", 0},
    {"nograb", 0},
    {"dograb", 0},
    {"sync", 0},
};

const TSwitch* FindSwitch(const QString& name) {
    for (const TSwitch& known : KnownSwitches)
        if (name == QLatin1String(known.Name))
            return &known;
    for (const TSwitch& option : QtOptions)
        if (name == QLatin1String(option.Name))
            return &option;
    return nullptr;
}

bool IsSwitchPrefix(QChar c) {
    return c == '-' || c == '/' || c == '\\';
}

// The switch name of an argument ("/Import" and "--import" give "import"), or the empty text
// for an argument without a switch prefix.
QString SwitchName(const QString& argument) {
    if (argument.size() < 2 || !IsSwitchPrefix(argument.front()))
        return {};
    const qsizetype prefix = argument.startsWith("--") && argument.size() > 2 ? 2 : 1;
    return argument.mid(prefix).toLower();
}

// How many values follow a switch on the command line.
int ValueCount(const QString& name) {
    const TSwitch* known = FindSwitch(name);
    return known ? known->ValueCount : 0;
}

// The position of the switch `name` among the arguments after the program, or -1. The
// values of a switch are never read as switches, so "-data /import" names a folder.
qsizetype SwitchIndex(const QStringList& arguments, const QString& name) {
    const QString wanted = name.toLower();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString found = SwitchName(arguments[i]);
        if (found == wanted)
            return i;
        if (!found.isEmpty())
            i += ValueCount(found);
    }
    return -1;
}

// The arguments that are neither known switches nor their values: the first unknown switch,
// as written, and the plain words.
struct TOtherArguments {
    QString UnknownSwitch;
    QStringList Words;
};

TOtherArguments OtherArguments(const QStringList& arguments) {
    TOtherArguments others;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QString name = SwitchName(argument);
        const bool lonePrefix = argument.size() == 1 && IsSwitchPrefix(argument.front());
        if (name.isEmpty() && !lonePrefix)
            others.Words << argument;
        else if (!name.isEmpty() && FindSwitch(name))
            i += ValueCount(name);
        else if (others.UnknownSwitch.isEmpty())
            others.UnknownSwitch = argument;
    }
    return others;
}

// The values that follow the switch `name`, or nullopt when they are not all there.
std::optional<QStringList> SwitchValues(const QStringList& arguments, const QString& name) {
    const qsizetype at = SwitchIndex(arguments, name);
    const int count = ValueCount(name.toLower());
    if (at < 0 || at + count >= arguments.size())
        return std::nullopt;
    return arguments.mid(at + 1, count);
}

std::string ProgramText(const QString& argument) {
    return QStringToAnsi(argument);
}

// Output to the terminal is UTF-8, like messages and file names; program text is
// Windows-1252.
void Print(std::FILE* stream, const std::string& ansiText) {
    std::fputs(AnsiToUtf8(ansiText).c_str(), stream);
}

void PrintUtf8(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
}

// Without "-data" the import writes the folder the program reads when it can (a portable
// copy), else the user's own folder (an installed tree is read-only), and says so when another
// folder still comes before the one it wrote.
int RunImport(bool dataGiven) {
    const TDataPlaces places = TDataPlaces::OfThisProcess();
    if (!dataGiven)
        SetDataDir(ImportDataFolder(places));
    ImportDatabase([](const std::string& fileName, int recordCount) {
        PrintUtf8(stdout, fileName + ": " + std::to_string(recordCount) + " records\n");
    });
    if (const std::string read = FindDataFolder(places); !dataGiven && read != DataDir())
        PrintUtf8(stderr, "The database was written to " + DataDir() + ", but the program reads " +
                              read + ", which comes first; start it with -data " + DataDir() +
                              "\n");
    return 0;
}

// The page needs fonts, so it is laid out by a window-less application object when the
// program has none yet.
int RunPrint(const QString& text) {
    std::unique_ptr<QGuiApplication> application;
    int argc = 3;
    char program[] = "lorewick", platform[] = "-platform", offscreen[] = "offscreen";
    char* argv[] = {program, platform, offscreen, nullptr};
    if (!QCoreApplication::instance())
        application = std::make_unique<QGuiApplication>(argc, argv);

    std::string loadError;
    try {
        LoadDatabase();
    } catch (const Exception& error) {
        loadError = error.Message();
    }
    // No cards: the folder, what is wrong and how to import, as the main window says it.
    if (Database()->Count() == 0) {
        PrintUtf8(stderr, EmptyStateText(loadError));
        return 1;
    }
    if (!loadError.empty())
        throw Exception(loadError);

    const std::string wanted = ProgramText(text);
    // One card is shown: a name that begins with the text is looked for directly, without
    // filling and sorting the list; only a text that no name begins with needs the sorted
    // list, for the forgiving lookup's steps.
    const TDataItem* item = FindFirstCard(*Database(), wanted);
    if (!item) {
        TCardList cards;
        cards.Fill(*Database());
        cards.Sort();
        const int row = FindForgiving(cards, TNameIndex(cards), wanted);
        if (row < 0) {
            Print(stderr, "No card matches \"" + wanted + "\".\n");
            return 1;
        }
        item = cards.Row(row).Item;
    }
    Print(stdout, item->DisplayName() + "\n\n" + PagePlainText(item));
    return 0;
}

// The lists are read as the window reads them, so a damaged file is set aside here too.
int RunRecent() {
    const TRecentCards recent(RecentCardsPath());
    for (const TCardEntry& entry : recent.Entries())
        PrintUtf8(stdout,
                  EntryTimeText(entry.Time).toStdString() + "  " + AnsiToUtf8(entry.Name) + "\n");
    return 0;
}

int RunFavourites() {
    const TFavourites favourites(FavouritesPath());
    for (const TCardEntry& entry : ByName(favourites.Entries()))
        Print(stdout, entry.Name + "\n");
    return 0;
}

int RunPack(const QString& folder, const QString& archive) {
    const int entries = PackFolder(QStringToFileName(folder), QStringToFileName(archive));
    PrintUtf8(stdout, QStringToFileName(archive) + ": " + std::to_string(entries) + " entries\n");
    return 0;
}

// Runs a mode; its errors end it with their message on standard error and status 1.
int Guarded(const std::function<int()>& mode) {
    try {
        return mode();
    } catch (const Exception& error) {
        PrintUtf8(stderr, DisplayText(error.Message()) + "\n");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}

int UnknownSwitch(const QString& argument) {
    PrintUtf8(stderr, "lorewick: unknown option '" + argument.toStdString() +
                          "'\nTry 'lorewick --help' for the list of switches.\n");
    return 2;
}

int MissingValues(const QString& name) {
    Print(stderr, "The switch -" + ProgramText(name) + " is missing its value.\n\n");
    std::fputs(Usage, stderr);
    return 2;
}

} // namespace

bool HasSwitch(const QStringList& arguments, const QString& name) {
    return SwitchIndex(arguments, name) >= 0;
}

std::optional<QString> SwitchValue(const QStringList& arguments, const QString& name) {
    const qsizetype at = SwitchIndex(arguments, name);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments[at + 1];
}

void ApplyDataSwitch(const QStringList& arguments) {
    if (const auto dir = SwitchValue(arguments, "data"))
        SetDataDir(QStringToFileName(QDir(*dir).absolutePath() + "/"));
}

std::optional<QString> LookUpArgument(const QStringList& arguments) {
    const QStringList words = OtherArguments(arguments).Words;
    if (words.isEmpty())
        return std::nullopt;
    return words.join(' ');
}

std::optional<int> RunCommandLineMode(const QStringList& arguments) {
    // First, before any display is needed: a mistyped switch must not start the program as
    // if it were not there.
    const QString unknown = OtherArguments(arguments).UnknownSwitch;
    if (!unknown.isEmpty())
        return UnknownSwitch(unknown);
    ApplyDataSwitch(arguments);
    if (HasSwitch(arguments, "help") || HasSwitch(arguments, "h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (HasSwitch(arguments, "version")) {
        std::fputs("Lorewick " LOREWICK_VERSION "\n", stdout);
        return 0;
    }
    if (HasSwitch(arguments, "data") && !SwitchValue(arguments, "data"))
        return MissingValues("data");
    if (HasSwitch(arguments, "import"))
        return Guarded([&] { return RunImport(HasSwitch(arguments, "data")); });
    if (HasSwitch(arguments, "print")) {
        const auto values = SwitchValues(arguments, "print");
        if (!values)
            return MissingValues("print");
        return Guarded([&] { return RunPrint(values->at(0)); });
    }
    if (HasSwitch(arguments, "find")) {
        const auto values = SwitchValues(arguments, "find");
        if (!values)
            return MissingValues("find");
        return Guarded([&] { return RunFindCommand(QueryText(values->at(0))); });
    }
    if (HasSwitch(arguments, "pack")) {
        const auto values = SwitchValues(arguments, "pack");
        if (!values)
            return MissingValues("pack");
        return Guarded([&] { return RunPack(values->at(0), values->at(1)); });
    }
    if (HasSwitch(arguments, "recent"))
        return Guarded(RunRecent);
    if (HasSwitch(arguments, "favourites"))
        return Guarded(RunFavourites);
    return std::nullopt;
}
