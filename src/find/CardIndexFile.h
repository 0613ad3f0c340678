#pragma once
#include "data/xXML.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The sets and rarities of the cards, from "cards_index.xml" in the data folder. The card
// database does not read that file; the find reads it on its own, the first time a query
// asks for a set or a rarity.
class TCardIndexFile {
public:
    // Reads the file; when it is missing or unreadable, Present() is false and Problem()
    // says why.
    explicit TCardIndexFile(const std::string& fileName);

    bool Present() const { return FPresent; }
    const std::string& Problem() const { return FProblem; }
    // The entries text ("OR-C, PO-C, Promo", UTF-8 as the file has it) of the card with the
    // identifier `id` or the name `name`; nullopt when the index has neither. Names count
    // where they hold letters beyond ASCII, compared by AnsiSortKey ("Æther" is "Aether"):
    // there the identifiers differ, since the index makes them from names without their
    // accents and the oracle file with the accented letters dropped.
    std::optional<std::string_view> Find(std::string_view id, std::string_view name) const;

    // Calls `entry(set, rarity)` for each entry of an entries text; the rarity is empty for
    // an entry without one ("Promo").
    static void ForEachEntry(std::string_view text,
                             const std::function<void(std::string_view, std::string_view)>& entry);
    // The letter of a rarity that may be followed by how often the card was printed at it
    // ("C1" is "C").
    static std::string_view RarityLetter(std::string_view rarity);

private:
    bool FPresent = false;
    std::string FProblem;
    IXMLDOMDocument2 FDocument; // the texts below are views into it
    std::vector<std::string_view> FEntries;
    std::unordered_map<std::string_view, std::uint32_t> FById;
    std::unordered_map<std::string, std::uint32_t> FByName;
};
