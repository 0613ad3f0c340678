#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The sets and rarities of the cards, from "cards_index.xml" in the data folder. The card
// database does not read that file; the find reads it on its own.

struct TIndexEntry {
    std::string Set;    // "OR", "4E", "Promo"
    std::string Rarity; // "C", "U", "R"; empty when the entry names none
};

class TCardIndexFile {
public:
    // Reads the file; when it is missing or unreadable, Present() is false and Problem()
    // says why.
    explicit TCardIndexFile(const std::string& fileName);

    bool Present() const { return FPresent; }
    const std::string& Problem() const { return FProblem; }
    // The entries of the card with the identifier `id` or, failing that, the name `name`
    // (compared by AnsiSortKey, so "Aether" finds "Æther" and "Fool’s" finds "Fool's"); null
    // when the index has neither. Identifiers alone do not join: the index makes them from
    // names without their accents, the oracle file with the accented letters dropped.
    const std::vector<TIndexEntry>* Find(std::string_view id, std::string_view name) const;

    // The entries of an index record's text, "OR-C, PO-C, Promo".
    static std::vector<TIndexEntry> ParseEntries(std::string_view text);

private:
    bool FPresent = false;
    std::string FProblem;
    std::vector<std::vector<TIndexEntry>> FEntries;
    std::unordered_map<std::string, std::size_t> FById, FByName;
};
