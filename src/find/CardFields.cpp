#include "find/CardFields.h"

#include "common/Win1252.h"
#include "data/Data.h"
#include "find/CardIndexFile.h"
#include "find/CardText.h"

#include <algorithm>
#include <cstring>

namespace {

// The texts of a record's CDATA sections, joined.
std::string RecordText(const TDataValue& value) {
    std::string text;
    const IXMLDOMNodeList children = value.Node.childNodes();
    for (std::int32_t k = 0; k < children.length(); ++k) {
        const IXMLDOMNode child = children.item(k);
        if (child.nodeType() == NodeCDataSection)
            text += child.nodeValue();
    }
    return text;
}

} // namespace

TCardFields::TCardFields(std::span<const TDataItem* const> items, const TCardIndexFile& index)
    : FItems(items.begin(), items.end()) {
    FNumbers.reserve(items.size());
    for (TColumn& column : FColumns)
        column.Start.reserve(items.size() + 1);
    for (const TDataItem* item : items)
        AddCard(*item, index);
    for (TColumn& column : FColumns) {
        column.Start.push_back(static_cast<std::uint32_t>(column.Text.size()));
        column.Text.shrink_to_fit();
    }
}

void TCardFields::Append(TTextColumn column, std::string_view text) {
    TColumn& target = FColumns[static_cast<int>(column)];
    target.Start.push_back(static_cast<std::uint32_t>(target.Text.size()));
    AppendAnsiSortKey(target.Text, text);
    target.Text += '\0';
}

void TCardFields::AddCard(const TDataItem& item, const TCardIndexFile& index) {
    const std::string_view name = item.DisplayNameText();
    // The first oracle record gives the card's face; every ruling record adds its items.
    std::string oracle, rulings;
    bool hasOracle = false;
    for (std::int32_t i = 0; i < item.ValueCount(); ++i) {
        const TDataValue value = item.Values(i);
        if (value.BaseIndex == 0 && !hasOracle) {
            oracle = RecordText(value);
            hasOracle = true;
        } else if (value.BaseIndex == 1) {
            rulings += RecordText(value);
            rulings += "<p>";
        }
    }
    const TOracleParts parts = SplitOracleFragment(oracle);
    TNumbers numbers;
    if (hasOracle) {
        numbers.Oracle = true;
        numbers.ManaValue = ::ManaValue(parts.Cost);
        numbers.Colours = CostColours(parts.Cost);
        const std::string stats = FragmentText(parts.PowerToughness);
        const auto [power, toughness] = SplitPowerToughness(stats);
        numbers.Power = StatValue(power).value_or(NoNumber);
        numbers.Toughness = StatValue(toughness).value_or(NoNumber);
    }
    FNumbers.push_back(numbers);

    Append(TTextColumn::Name, name);
    Append(TTextColumn::Type, FragmentText(parts.Type));
    Append(TTextColumn::Rules, FragmentText(parts.Rules, true));
    Append(TTextColumn::FullRules, FragmentText(parts.Rules));
    Append(TTextColumn::Rulings, FragmentText(rulings));

    std::string sets = "\n", rarities = "\n";
    if (const std::vector<TIndexEntry>* entries = index.Find(item.Id(), name)) {
        for (const TIndexEntry& entry : *entries) {
            sets += entry.Set + '\n';
            if (!entry.Rarity.empty())
                rarities += entry.Rarity + '\n';
        }
    }
    Append(TTextColumn::Sets, sets);
    Append(TTextColumn::Rarities, rarities);
}

std::string_view TCardFields::Text(TTextColumn column, int card) const {
    const TColumn& source = FColumns[static_cast<int>(column)];
    const std::uint32_t start = source.Start[Index(card)];
    return std::string_view(source.Text).substr(start, source.Start[Index(card) + 1] - start - 1);
}

void TCardFields::MarkContaining(TTextColumn column, std::string_view folded,
                                 std::vector<std::uint8_t>& marks) const {
    const TColumn& source = FColumns[static_cast<int>(column)];
    if (folded.empty()) {
        std::fill(marks.begin(), marks.end(), 1);
        return;
    }
    const char* const begin = source.Text.data();
    const char* const end = begin + source.Text.size();
    const char* at = begin;
    while (const void* hit =
               memmem(at, static_cast<std::size_t>(end - at), folded.data(), folded.size())) {
        const auto offset = static_cast<std::uint32_t>(static_cast<const char*>(hit) - begin);
        // The card whose text holds the hit; the search goes on at the next card.
        const auto next = std::upper_bound(source.Start.begin(), source.Start.end(), offset);
        marks[static_cast<std::size_t>(next - source.Start.begin() - 1)] = 1;
        at = begin + *next;
    }
}

std::size_t TCardFields::Bytes() const {
    std::size_t bytes = FItems.capacity() * sizeof(FItems[0]) +
                        FNumbers.capacity() * sizeof(TNumbers) + sizeof(*this);
    for (const TColumn& column : FColumns)
        bytes += column.Text.capacity() + column.Start.capacity() * sizeof(std::uint32_t);
    return bytes;
}
