#include "app/CardList.h"

#include "common/Win1252.h"
#include "data/Data.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

constexpr std::size_t BlockSize = 256 * 1024;

// The sort's order of two rows whose keys' first eight bytes are equal: keys, then names
// ignoring case, then the former position (`a` is earlier there when both are equal).
bool SortsBefore(std::string_view textA, std::string_view textB, bool aIsEarlier) {
    if (const int byKey = CompareAnsiSortKeys(textA, textB))
        return byKey < 0;
    if (const int byText = AnsiCompareText(textA, textB))
        return byText < 0;
    return aIsEarlier;
}

// Moves each element to its new position, in place, one cycle of the permutation after the
// other: a sorted copy of a million rows would be held beside the rows themselves.
template <class T> void Permute(std::vector<T>& elements, const std::vector<int>& newPosition) {
    std::vector<bool> placed(elements.size());
    for (std::size_t start = 0; start < elements.size(); ++start) {
        if (placed[start])
            continue;
        // Each element put in its place hands on the one it displaces, which came from there.
        T carried = elements[start];
        std::size_t from = start;
        do {
            const auto to = static_cast<std::size_t>(newPosition[from]);
            std::swap(carried, elements[to]);
            placed[from] = true;
            from = to;
        } while (from != start);
    }
}

} // namespace

void TCardList::Clear() {
    FDatabase = nullptr;
    FEntries.clear();
    FItems.clear();
    FTexts.clear();
    FBlocks.clear();
}

void TCardList::Reserve(int count) {
    FItems.reserve(count);
    FTexts.reserve(count);
}

std::string& TCardList::Block(std::size_t size) {
    if (FBlocks.empty() || FBlocks.back().capacity() - FBlocks.back().size() < size) {
        FBlocks.emplace_back().reserve(std::max(BlockSize, size));
    }
    return FBlocks.back();
}

const TDataItem* TCardList::Item(int index) const {
    return FDatabase ? FDatabase->Items(static_cast<std::int32_t>(FEntries[index])) : FItems[index];
}

TCardRow TCardList::Row(int index) const {
    if (!FDatabase)
        return {FTexts[index], FItems[index]};
    const TDataItem* item = Item(index);
    return {item->DisplayNameText(), item};
}

std::string_view TCardList::Text(int index) const {
    return FDatabase ? Item(index)->DisplayNameText() : FTexts[index];
}

void TCardList::Add(std::string_view text, const TDataItem* item) {
    if (FDatabase) { // rows filled from the database become rows of their own
        const int count = Count();
        Reserve(count + 1);
        for (int row = 0; row < count; ++row) {
            FItems.push_back(Item(row));
            FTexts.push_back(Text(row));
        }
        FDatabase = nullptr;
        std::vector<std::uint32_t>().swap(FEntries);
    }
    std::string& block = Block(text.size());
    const std::size_t start = block.size();
    block += text;
    FTexts.push_back(std::string_view(block).substr(start));
    FItems.push_back(item);
}

void TCardList::Fill(const TDatabase& database) {
    Clear();
    FDatabase = &database;
    FEntries.resize(static_cast<std::size_t>(database.Count()));
    std::iota(FEntries.begin(), FEntries.end(), 0u);
}

std::vector<int> TCardList::Sort() {
    // The name is kept beside its key's first eight bytes, for the comparisons those do not
    // decide, so that they need not fetch the card first.
    struct TEntry {
        std::uint64_t Prefix;
        const char* Text;
        std::uint32_t Length;
        int Row;
        std::string_view Name() const { return {Text, Length}; }
    };
    const int count = Count();
    std::vector<TEntry> order(static_cast<std::size_t>(count));
    // The entries come in hash order, scattered over memory, and each name lies elsewhere
    // again: each entry is fetched ahead, and its name once the entry is there.
    constexpr int EntriesAhead = 16, NamesAhead = 8;
    for (int row = 0; row < count; ++row) {
        if (FDatabase && row + EntriesAhead < count)
            __builtin_prefetch(Item(row + EntriesAhead));
        if (FDatabase && row + NamesAhead < count)
            __builtin_prefetch(Text(row + NamesAhead).data());
        const std::string_view text = Text(row);
        order[row] = {AnsiSortKeyPrefix(text), text.data(), static_cast<std::uint32_t>(text.size()),
                      row};
    }
    // Equal rows keep their former order: the row number decides last.
    std::sort(order.begin(), order.end(), [](const TEntry& a, const TEntry& b) {
        if (a.Prefix != b.Prefix)
            return a.Prefix < b.Prefix;
        return SortsBefore(a.Name(), b.Name(), a.Row < b.Row);
    });
    std::vector<int> newPosition(static_cast<std::size_t>(count));
    for (int position = 0; position < count; ++position)
        newPosition[order[position].Row] = position;
    std::vector<TEntry>().swap(order);
    if (FDatabase) {
        Permute(FEntries, newPosition);
    } else {
        Permute(FItems, newPosition);
        Permute(FTexts, newPosition);
    }
    return newPosition;
}

int TCardList::IndexOf(const TDataItem* item) const {
    for (int row = 0; row < Count(); ++row)
        if (Item(row) == item)
            return row;
    return -1;
}

TSearchResult TCardList::Search(std::string_view text) const {
    if (text.empty())
        return {};
    const std::string key = AnsiSortKey(text);
    // Each row's first key.size() key characters, in row order, never decrease; the walk from
    // the top stops at the first row whose prefix does not sort below the text, found here by
    // halving.
    int first = 0, count = Count();
    while (count > 0) {
        const int half = count / 2;
        if (CompareAnsiSortKeyStart(Text(first + half), key) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    if (first == Count())
        return {};
    if (CompareAnsiSortKeyStart(Text(first), key) == 0)
        return {true, true, first};
    return {false, true, first - 1};
}

const TDataItem* FindFirstCard(const TDatabase& database, std::string_view text) {
    if (text.empty())
        return nullptr;
    const std::string wanted = AnsiSortKey(text);
    const TDataItem* best = nullptr;
    std::string_view bestText;
    // The database's order is the list's order before the sort: an equal later card loses.
    for (int k = 0; k < database.Count(); ++k) {
        const TDataItem* item = database.Items(k);
        const std::string_view name = item->DisplayNameText();
        if (CompareAnsiSortKeyStart(name, wanted) != 0)
            continue;
        if (!best || SortsBefore(name, bestText, false)) {
            best = item;
            bestText = name;
        }
    }
    return best;
}
