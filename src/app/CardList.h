#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class TDataItem;
class TDatabase;

// One row of the card list: the card's shown name (8-bit text) and the card. The texts are
// the database's own names (which live as long as the process) or, for rows added one by
// one, copies the list keeps.
struct TCardRow {
    std::string_view Text;
    const TDataItem* Item = nullptr;
};

// Where a typed text moves the current row.
struct TSearchResult {
    bool Found = false;        // a row's name begins with the text
    bool MovesCurrent = false; // false: the current row stays where it is
    int Row = -1;              // the new current row when MovesCurrent; -1 leaves none current
};

// The rows of the card list, sorted by name, and the type-ahead search over them. Sort and
// search share one comparison, of sort keys (AnsiSortKey: case and accents ignored), so every
// name is found by each of its prefixes, typed with or without its accents. A list filled
// from the database keeps only its cards' places in the database's order, four bytes a row:
// names are read from the database and keys folded as they are compared, since a large
// database has millions of cards.
class TCardList {
public:
    void Clear();
    void Reserve(int count);
    void Add(std::string_view text, const TDataItem* item);
    // Replaces the rows by one per database entry, in the database's order, unsorted, each
    // named by its card's DisplayNameText.
    void Fill(const TDatabase& database);

    // Sorts the rows by sort key; rows with equal keys by name, then in their former order.
    // Returns, for each row's former position, its new one.
    std::vector<int> Sort();

    int Count() const { return static_cast<int>(FDatabase ? FEntries.size() : FItems.size()); }
    TCardRow Row(int index) const;
    // The position of the row of `item`, or -1.
    int IndexOf(const TDataItem* item) const;

    // On the sorted rows: the first row whose name begins with `text` (found); otherwise the
    // last row that sorts before `text`, or no row when `text` sorts before the first; when
    // every row sorts before `text`, or `text` is empty, the current row stays.
    TSearchResult Search(std::string_view text) const;

private:
    const TDataItem* Item(int index) const;
    std::string_view Text(int index) const;
    // Room for `size` more bytes of texts, in a block that never moves.
    std::string& Block(std::size_t size);

    // Filled from a database: each row's card by its place in the database's order, named
    // by its DisplayNameText. Otherwise each row's card and text, as added.
    const TDatabase* FDatabase = nullptr;
    std::vector<std::uint32_t> FEntries;
    std::vector<const TDataItem*> FItems;
    std::vector<std::string_view> FTexts;
    std::deque<std::string> FBlocks;
};

// The card that Search would find for `text` on the database's cards filled and sorted, or
// null when no card name begins with it; found in one pass, without a list. For "-print",
// which shows one card.
const TDataItem* FindFirstCard(const TDatabase& database, std::string_view text);
