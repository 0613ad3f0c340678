#include "find/CardFinder.h"

#include "data/xLib.h"
#include "find/Match.h"

TCardFinder::TCardFinder(std::span<const TDataItem* const> items, bool codeWords)
    : FFields(items, DataDir() + "cards_index.xml", codeWords) {}

std::vector<int> TCardFinder::Find(const TQueryNode& query) const {
    return MatchQuery(query, FFields);
}

std::string TCardFinder::IndexNote(const TQueryNode& query) const {
    if (!UsesCardIndex(query) || FFields.HasCardIndex())
        return {};
    return "Set and rarity terms match nothing: the data folder has no readable "
           "\"cards_index.xml\".";
}
