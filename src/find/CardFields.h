#pragma once
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TDataItem;
class TCardIndexFile;

// What the find searches, for a list of cards in the caller's order: one column per field.
// Text columns hold every card's text folded by AnsiSortKey (case and accents off), one
// after another, each ended by a NUL, so a search runs over the whole column at once and
// never across two cards.

enum class TTextColumn {
    Name,
    Type,
    Rules,     // without reminder text
    FullRules, // with it
    Rulings,
    Sets,     // "\nOR\nPO\n": each code between line ends, so a code is found only whole
    Rarities, // the same for the rarity letters
    Count
};

// No number: a card without an oracle record, or a power of "*".
inline constexpr std::int32_t NoNumber = std::numeric_limits<std::int32_t>::min();

class TCardFields {
public:
    // Reads the fields of `items` from the database's records and `index` (the sets and
    // rarities; a missing file leaves them empty).
    TCardFields(std::span<const TDataItem* const> items, const TCardIndexFile& index);

    int Count() const { return static_cast<int>(FItems.size()); }
    const TDataItem* Item(int card) const { return FItems[static_cast<std::size_t>(card)]; }
    // The folded text of one card.
    std::string_view Text(TTextColumn column, int card) const;
    // Marks (sets to 1) each card whose text in `column` contains `folded`.
    void MarkContaining(TTextColumn column, std::string_view folded,
                        std::vector<std::uint8_t>& marks) const;

    // False for a card without an oracle record: it has no cost, colour or numbers.
    bool HasOracle(int card) const { return FNumbers[Index(card)].Oracle; }
    std::uint8_t Colours(int card) const { return FNumbers[Index(card)].Colours; }
    std::int32_t ManaValue(int card) const { return FNumbers[Index(card)].ManaValue; }
    std::int32_t Power(int card) const { return FNumbers[Index(card)].Power; }
    std::int32_t Toughness(int card) const { return FNumbers[Index(card)].Toughness; }

    // The memory the fields take, in bytes.
    std::size_t Bytes() const;

private:
    struct TNumbers {
        std::int32_t ManaValue = NoNumber;
        std::int32_t Power = NoNumber;
        std::int32_t Toughness = NoNumber;
        std::uint8_t Colours = 0;
        bool Oracle = false;
    };
    struct TColumn {
        std::string Text;
        std::vector<std::uint32_t> Start; // card k: Text[Start[k], Start[k + 1] - 1)
    };
    static std::size_t Index(int card) { return static_cast<std::size_t>(card); }
    void AddCard(const TDataItem& item, const TCardIndexFile& index);
    void Append(TTextColumn column, std::string_view text);

    std::vector<const TDataItem*> FItems;
    TColumn FColumns[static_cast<int>(TTextColumn::Count)];
    std::vector<TNumbers> FNumbers;
};
