// Where the data folder is found, on folder trees made for each case.
#include "data/DataFolder.h"
#include "support/ConfigHome.h"
#include "support/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each candidate folder is either missing, created empty, or created holding a database file.
enum class TFolder { Absent, Empty, WithDatabase };

// One row of the table: how each of the five candidate folders is set up, and what the search must
// return.
struct TCase {
    const char* What;
    TFolder Beside;      // prefix/bin/Data
    TFolder User;        // home/lorewick/Data
    TFolder Prefix;      // prefix/share/lorewick/Data
    TFolder System1;     // system1/lorewick/Data
    TFolder System2;     // system2/lorewick/Data
    const char* Found;   // the data folder, relative to the tree
    const char* Shipped; // the shipped data folder, relative to the tree ("" for none)
};

// Short aliases keep each table row on one line.
constexpr TFolder A = TFolder::Absent, E = TFolder::Empty, D = TFolder::WithDatabase;

// A trace of one row: "the user's folder without a database is passed over" has User empty and
// Prefix with a database. The empty user folder is skipped, so the prefix's share folder is
// expected both as found and as shipped.
const TCase Cases[] = {
    {"nothing anywhere: the user's folder, for an import", A, A, A, A, A, "home/lorewick/Data/",
     ""},
    {"an empty folder beside the program wins", E, D, D, D, D, "prefix/bin/Data/",
     "prefix/bin/Data/"},
    {"the user's database", A, D, D, D, A, "home/lorewick/Data/", "prefix/share/lorewick/Data/"},
    {"the user's folder without a database is passed over", A, E, D, A, A,
     "prefix/share/lorewick/Data/", "prefix/share/lorewick/Data/"},
    {"the program's own prefix, also when empty", A, A, E, D, A, "prefix/share/lorewick/Data/",
     "prefix/share/lorewick/Data/"},
    {"the first data folder of $XDG_DATA_DIRS", A, E, A, E, D, "system1/lorewick/Data/",
     "system1/lorewick/Data/"},
    {"the next data folder of $XDG_DATA_DIRS", A, A, A, A, D, "system2/lorewick/Data/",
     "system2/lorewick/Data/"},
    {"a user's folder with nothing shipped", A, E, A, A, A, "home/lorewick/Data/", ""},
};

void Make(const QString& folder, TFolder kind) {
    if (kind == TFolder::Absent)
        return;
    // A failed ASSERT here returns from Make only, so the test goes on to the next folder.
    ASSERT_TRUE(QDir().mkpath(folder));
    if (kind == TFolder::WithDatabase)
        WriteFile(folder + "/oracle.xml", "<cards/>");
}

TEST(DataFolder, FirstMatchWinsInTheDocumentedOrder) {
    for (const TCase& c : Cases) {
        // A fresh tree for each case, removed when `tree` leaves scope at the end of the
        // iteration.
        QTemporaryDir tree;
        const QString root = tree.path() + "/";
        // The program's folder is passed to TDataPlaces in every case, so it exists even when no
        // Data folder sits beside it.
        ASSERT_TRUE(QDir().mkpath(root + "prefix/bin"));
        Make(root + "prefix/bin/Data", c.Beside);
        Make(root + "home/lorewick/Data", c.User);
        Make(root + "prefix/share/lorewick/Data", c.Prefix);
        Make(root + "system1/lorewick/Data", c.System1);
        Make(root + "system2/lorewick/Data", c.System2);

        const std::string base = root.toStdString();
        // The program's folder, the data home, then the system data folders. Only the second
        // system folder has a trailing slash, so both spellings must lead to the same
        // "lorewick/Data/" form.
        const TDataPlaces places{
            base + "prefix/bin/", base + "home", {base + "system1", base + "system2/"}};
        EXPECT_EQ(FindDataFolder(places), base + c.Found) << c.What;
        // An empty Shipped text stands for no shipped folder, which is expected as an empty
        // string.
        EXPECT_EQ(FindShippedDataFolder(places), *c.Shipped ? base + c.Shipped : std::string())
            << c.What;
        // A portable copy imports into its own folder (writable here); the rest into the
        // user's, which then comes before every shipped folder.
        EXPECT_EQ(ImportDataFolder(places),
                  base + (c.Beside != A ? "prefix/bin/Data/" : "home/lorewick/Data/"))
            << c.What;
    }
}

TEST(DataFolder, PlacesComeFromTheBaseDirectoryVariablesWithTheirDefaults) {
    TEnvironment environment;
    environment.Set("HOME", "/home/\xD0\x96\xD1\x83\xD0\xBA");
    // An empty XDG_DATA_HOME or XDG_DATA_DIRS falls back to $HOME/.local/share and to
    // /usr/local/share then /usr/share.
    environment.Set("XDG_DATA_HOME", QByteArray());
    environment.Set("XDG_DATA_DIRS", QByteArray());
    TDataPlaces places = TDataPlaces::OfThisProcess();
    EXPECT_EQ(places.DataHome, "/home/\xD0\x96\xD1\x83\xD0\xBA/.local/share");
    EXPECT_EQ(UserDataFolder(places), "/home/\xD0\x96\xD1\x83\xD0\xBA/.local/share/lorewick/Data/");
    EXPECT_EQ(places.SystemDataDirs, (std::vector<std::string>{"/usr/local/share", "/usr/share"}));

    // Relative folders are ignored, as the base directory rules say.
    environment.Set("XDG_DATA_HOME", "relative/data");
    // The list is split on ':'. The relative entry and the empty one between the two colons are
    // dropped, and the space inside "/opt/a share" is kept.
    environment.Set("XDG_DATA_DIRS", "/opt/a share:relative::/opt/b");
    places = TDataPlaces::OfThisProcess();
    EXPECT_EQ(places.DataHome, "/home/\xD0\x96\xD1\x83\xD0\xBA/.local/share");
    EXPECT_EQ(places.SystemDataDirs, (std::vector<std::string>{"/opt/a share", "/opt/b"}));

    // A trailing slash on the data home does not double the separator in the user's folder.
    environment.Set("XDG_DATA_HOME", "/data home/");
    EXPECT_EQ(UserDataFolder(TDataPlaces::OfThisProcess()), "/data home/lorewick/Data/");
}

} // namespace
