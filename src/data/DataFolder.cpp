/*
 * Decides which folder the database and pictures are read from, and which folder an import writes
 * to. TDataPlaces::OfThisProcess reads the executable's folder and the XDG variables once. The
 * search functions then only probe the file system for the places they are given. FindDataFolder
 * tries the folder beside the executable, then the user's folder, then FindShippedDataFolder, and
 * ImportDataFolder builds on FindDataFolder's answer.
 */
#include "data/DataFolder.h"

#include "data/xLib.h"

#include <QtGlobal>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool HoldsDatabase(const std::string& folder) {
    std::error_code error;
    // The file name is appended without a separator, so `folder` must end with "/", as
    // UserDataFolder's result does. A file-system error counts as no database, as in IsFolder.
    return std::filesystem::is_regular_file(folder + "oracle.xml", error);
}

// Relative folders in the XDG variables are to be ignored, as the base directory rules say.
bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string Environment(const char* name) {
    return qgetenv(name).toStdString();
}

// Where a shipped data folder may be, in order. The executable's folder is canonical, so
// "bin/.." can be folded away.
std::vector<std::string> ShippedCandidates(const TDataPlaces& places) {
    // With AppDir "/opt/lw/bin/" this gives "/opt/lw/share/lorewick/Data/", and the trailing "/"
    // is kept.
    const std::filesystem::path prefixData =
        std::filesystem::path(places.AppDir + "../share/lorewick/Data/").lexically_normal();
    std::vector<std::string> candidates{places.AppDir + "Data/", prefixData.native()};
    for (const std::string& dir : places.SystemDataDirs)
        candidates.push_back(WithSlash(dir) + "lorewick/Data/");
    return candidates;
}

} // namespace

TDataPlaces TDataPlaces::OfThisProcess() {
    TDataPlaces places;
    places.AppDir = ::AppDir();
    places.DataHome = Environment("XDG_DATA_HOME");
    if (!IsAbsolute(places.DataHome))
        places.DataHome = Environment("HOME") + "/.local/share";
    std::istringstream dirs(Environment("XDG_DATA_DIRS"));
    // Empty fields, as in "a::b", and relative ones are dropped; when none is left, the defaults
    // below apply.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (IsAbsolute(dir))
            places.SystemDataDirs.push_back(dir);
    if (places.SystemDataDirs.empty())
        places.SystemDataDirs = {"/usr/local/share", "/usr/share"};
    return places;
}

std::string UserDataFolder(const TDataPlaces& places) {
    return WithSlash(places.DataHome) + "lorewick/Data/";
}

std::string FindDataFolder(const TDataPlaces& places) {
    const std::string beside = places.AppDir + "Data/";
    if (IsFolder(beside))
        return beside;
    const std::string user = UserDataFolder(places);
    if (HoldsDatabase(user))
        return user;
    // The folder beside the executable is also the first shipped candidate, but it already failed
    // above, so here the search really starts at the prefix folder.
    const std::string shipped = FindShippedDataFolder(places);
    return shipped.empty() ? user : shipped;
}

std::string FindShippedDataFolder(const TDataPlaces& places) {
    for (const std::string& candidate : ShippedCandidates(places))
        if (IsFolder(candidate))
            return candidate;
    return {};
}

std::string ImportDataFolder(const TDataPlaces& places) {
    const std::string beside = places.AppDir + "Data/";
    // access tests write permission for the process's real user, so a read-only portable copy
    // imports into the user's folder instead.
    if (FindDataFolder(places) == beside && ::access(beside.c_str(), W_OK) == 0)
        return beside;
    return UserDataFolder(places);
}
