#pragma once
#include "find/CardText.h"
#include "find/WordCodes.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TDataItem;

// What the find searches, for a list of cards in the caller's order: one column per field.
// Text columns hold every card's text folded by AnsiSortKey (case and accents off), one
// after another, each ended by a NUL, so a search runs over the whole column at once and
// never across two cards. In the type, rules and rulings columns the commonest words are
// kept as one byte each (find/WordCodes.h). A column is read the first time a query needs
// it, with the others of the same source: the names; the oracle records (type, rules,
// numbers, colours); the rules of the oracle records; the ruling records; the card index
// (sets, rarities).

enum class TTextColumn {
    Name,
    Type,
    Rules, // with reminder text, whose places are kept
    Rulings,
    Sets,     // "\nOR\nPO\n": each code between line ends, so a code is found only whole
    Rarities, // the same for the rarity letters
    Count
};

using TByteCounts = std::array<std::uint32_t, 256>;

// No number: a card without an oracle record, or a power of "*".
inline constexpr std::int32_t NoNumber = std::numeric_limits<std::int32_t>::min();

class TCardFields {
public:
    // `indexFileName`: "cards_index.xml", read when a set or rarity is first asked for.
    // Without `codeWords` every text is kept as it is folded (for comparing).
    TCardFields(std::span<const TDataItem* const> items, std::string indexFileName,
                bool codeWords = true);
    ~TCardFields();

    int Count() const { return static_cast<int>(FItems.size()); }
    const TDataItem* Item(int card) const { return FItems[Index(card)]; }
    using TMarks = std::vector<std::uint8_t>; // one per card
    // The folded name of one card.
    std::string_view Name(int card) const;
    // The folded text of one card.
    std::string Text(TTextColumn column, int card) const;
    // Marks (sets to 1) each card whose text in `column` contains `folded`; with
    // `outsideReminders`, only where the found text and reminder text do not meet. With
    // `within`, only the cards marked there are looked at (the others are left as they are).
    void MarkContaining(TTextColumn column, std::string_view folded, TMarks& marks,
                        bool outsideReminders = false, const TMarks* within = nullptr) const;

    // False for a card without an oracle record: it has no cost, colour or numbers.
    bool HasOracle(int card) const { return Numbers(card).Oracle; }
    std::uint8_t Colours(int card) const { return Numbers(card).Colours; }
    std::int32_t ManaValue(int card) const { return Numbers(card).ManaValue; }
    std::int32_t Power(int card) const { return Numbers(card).Power; }
    std::int32_t Toughness(int card) const { return Numbers(card).Toughness; }

    // Reads the columns not read yet (a query reads each it needs on first use anyway),
    // side by side on threads of their own: a query that needs the rules and the rulings
    // waits for the longer reading, not for both. Each reading touches only its own members.
    void Read(const std::vector<TTextColumn>& columns) const;

    // Whether "cards_index.xml" could be read (reads it).
    bool HasCardIndex() const;

    // The memory the fields read so far take, in bytes: all of them, one column's text.
    std::size_t Bytes() const;
    std::size_t TextBytes(TTextColumn column) const;

private:
    struct TNumbers {
        std::int32_t ManaValue = NoNumber;
        std::int32_t Power = NoNumber;
        std::int32_t Toughness = NoNumber;
        std::uint8_t Colours = 0;
        bool Oracle = false;
    };
    struct TColumn {
        bool Read = false;
        std::string Text;
        std::vector<std::uint32_t> Start; // card k: Text[Start[k], Start[k + 1] - 1)
        TWordCodes Codes;
        TByteCounts Counts{};
        // While the codes are not learnt: the first cards' folded texts, the end of each, their
        // reminders (places in Waiting) and the end of each card's reminders.
        bool Learnt = false;
        std::string Waiting;
        std::vector<std::uint32_t> WaitingEnds;
        std::vector<TTextSpan> WaitingReminders;
        std::vector<std::uint32_t> WaitingReminderEnds;
    };
    static std::size_t Index(int card) { return static_cast<std::size_t>(card); }
    const TNumbers& Numbers(int card) const {
        ReadOracle();
        return FNumbers[Index(card)];
    }
    const TColumn& Column(TTextColumn column) const;
    void ReadNames() const;
    void ReadOracle() const;
    void ReadRules() const;
    void ReadRulings() const;
    void ReadCardIndex() const;
    void BeginCard(TTextColumn column) const;
    void Append(TTextColumn column, std::string_view text) const;
    void AddCoded(TTextColumn column, std::string_view folded,
                  const std::vector<TTextSpan>& reminders) const;
    void AddWaiting(TTextColumn column) const;
    void AddEncoded(TTextColumn column, std::string_view folded,
                    std::vector<TTextSpan> reminders) const;
    void MarkAcrossReminders(std::string_view folded, TMarks& marks, const TMarks* within) const;
    void Close(TTextColumn column) const;

    std::vector<const TDataItem*> FItems;
    std::string FIndexFileName;
    bool FCodeWords;
    // Read on demand, by the const operations that need them.
    mutable TColumn FColumns[static_cast<int>(TTextColumn::Count)];
    mutable std::vector<TNumbers> FNumbers;
    mutable std::vector<TTextSpan> FReminders;         // in the Rules column, in order
    mutable std::vector<std::uint32_t> FReminderCards; // the card of each
    mutable bool FIndexPresent = false;
};
