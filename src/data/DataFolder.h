#pragma once
#include <string>
#include <vector>

// Where the data folder is, when "-data" does not say. The first match wins:
//   1. "Data" beside the executable, when that folder exists (the build tree, portable copies);
//   2. the user's folder, $XDG_DATA_HOME/lorewick/Data, when it holds a database ("oracle.xml");
//   3. share/lorewick/Data of the program's own prefix (../share/lorewick/Data from bin/),
//      when it exists, so an installed tree still works when moved;
//   4. lorewick/Data below each folder of $XDG_DATA_DIRS that exists, in order.
// With none of them, the user's folder: that is where an import puts the database.
// Every folder here ends with "/".

// The places the search looks at.
struct TDataPlaces {
    std::string AppDir;                      // the executable's folder
    std::string DataHome;                    // $XDG_DATA_HOME, or ~/.local/share
    std::vector<std::string> SystemDataDirs; // $XDG_DATA_DIRS, or /usr/local/share, /usr/share

    // The places of this process: its executable and its environment.
    static TDataPlaces OfThisProcess();
};

// The user's own data folder: DataHome + "/lorewick/Data/".
std::string UserDataFolder(const TDataPlaces& places);
// The data folder by the order above.
std::string FindDataFolder(const TDataPlaces& places);
// The folder the program was shipped with: the first of 1, 3 and 4 above that exists, or the
// empty text. Its pictures stand in for those a user's own data folder lacks.
std::string FindShippedDataFolder(const TDataPlaces& places);
// The folder an import without "-data" reads and writes: the folder the program reads when it
// is the "Data" beside the executable (a portable copy) and can be written, so the new
// database is the one the program then shows; otherwise the user's folder, which comes before
// every folder the program was shipped with once it holds a database.
std::string ImportDataFolder(const TDataPlaces& places);
