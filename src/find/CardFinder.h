#pragma once
#include "find/CardFields.h"
#include "find/Query.h"

#include <span>
#include <string>
#include <vector>

class TDataItem;

// The find over a list of cards: their fields, read from the loaded database and the data
// folder's "cards_index.xml" as queries first need them, and the queries run on them.
class TCardFinder {
public:
    // `items` in the order results are to come in (the card list's). Without `codeWords`,
    // the texts are kept as they are folded (TCardFields).
    explicit TCardFinder(std::span<const TDataItem* const> items, bool codeWords = true);

    const TCardFields& Fields() const { return FFields; }
    // The positions of the matching cards in the order of `items`.
    std::vector<int> Find(const TQueryNode& query) const;
    // For a query with set or rarity terms when the data folder has no readable card index:
    // what to tell the user. Empty otherwise.
    std::string IndexNote(const TQueryNode& query) const;

private:
    TCardFields FFields;
};
