#pragma once
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// One card of the history or the favourites: its identifier and display name as the database
// had them when it was shown (Windows-1252), and when (seconds since 1970, UTC). The name is
// kept so the lists still read when a later import drops the card.
struct TCardEntry {
    std::string Id;
    std::string Name;
    std::int64_t Time = 0;
};

// The files of the history and the favourites: a title line, then one card a line, newest
// first for the history, in the order added for the favourites:
//     # Lorewick history
//     1765617125<TAB>cabal<TAB>Cabal
// UTF-8; a backslash, tab, line feed or carriage return in a field is written "\\", "\t",
// "\n", "\r".
//
// A file that cannot be read or parsed (another title, a line without three fields, a bad
// time, an empty identifier, an unknown escape, broken UTF-8, a NUL, not a regular file, more
// than 16 MiB) is moved aside as NAME.bad (replacing an older one), said on standard error
// with the place of the copy, and reads as an empty list. No file is an empty list too.
struct TCardListRead {
    std::vector<TCardEntry> Entries;
    // False when an unusable file could not be moved aside: saving would destroy it.
    bool Writable = true;
};
TCardListRead ReadCardListFile(const QString& path, const std::string& title);

// Replaces the file whole through the atomic writer, creating its folder. Raises ESaveError
// with the system's reason.
void WriteCardListFile(const QString& path, const std::string& title,
                       const std::vector<TCardEntry>& entries);

// Only the parsing, for the tests and the benchmark: false when the content is unusable.
bool ParseCardList(std::string_view content, const std::string& title,
                   std::vector<TCardEntry>& entries);
std::string SerializeCardList(const std::string& title, const std::vector<TCardEntry>& entries);
