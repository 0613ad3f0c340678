/*
 * Runs a parsed query over the cards: it walks the query tree to collect the columns its terms
 * read, has the fields read those side by side, then matches. IndexNote explains an empty result
 * when set or rarity terms meet an unreadable card index.
 */
#include "find/CardFinder.h"

#include "data/xLib.h"
#include "find/Match.h"

TCardFinder::TCardFinder(std::span<const TDataItem* const> items, bool codeWords)
    : FFields(items, DataDir() + "cards_index.xml", codeWords) {}

namespace {

// The columns the terms of a query read.
void AddColumns(const TQueryNode& node, std::vector<TTextColumn>& columns) {
    // Children first, so terms nested at any depth add their columns; repeats are harmless, as
    // already read columns are skipped.
    for (const TQueryNode& child : node.Children)
        AddColumns(child, columns);
    if (node.Kind != TQueryNode::TKind::Term)
        return;
    switch (node.Field) {
    case TQueryField::Name:
    case TQueryField::ExactName:
    case TQueryField::NameStart:
        columns.push_back(TTextColumn::Name);
        break;
    case TQueryField::Rules:
    case TQueryField::FullRules:
        columns.push_back(TTextColumn::Rules);
        break;
    case TQueryField::Rulings:
        columns.push_back(TTextColumn::Rulings);
        break;
    // Rarities come from the same card index as the sets, so asking for Sets reads both.
    case TQueryField::Set:
    case TQueryField::Rarity:
        columns.push_back(TTextColumn::Sets);
        break;
    // The Type column is read with the oracle numbers and colours, so these terms share one
    // reading.
    case TQueryField::Type:
    case TQueryField::Colour:
    case TQueryField::ManaValue:
    case TQueryField::Power:
    case TQueryField::Toughness:
        columns.push_back(TTextColumn::Type); // with the oracle records' numbers
        break;
    }
}

} // namespace

std::vector<int> TCardFinder::Find(const TQueryNode& query) const {
    std::vector<TTextColumn> columns;
    AddColumns(query, columns);
    // Reading everything up front lets the columns load in parallel instead of one at a time on
    // first use during matching.
    FFields.Read(columns);
    return MatchQuery(query, FFields);
}

std::string TCardFinder::IndexNote(const TQueryNode& query) const {
    // Empty unless the query has set or rarity terms and the index cannot be read.
    if (!UsesCardIndex(query) || FFields.HasCardIndex())
        return {};
    return "Set and rarity terms match nothing: the data folder has no readable "
           "\"cards_index.xml\".";
}
