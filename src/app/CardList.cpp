#include "app/CardList.h"

#include "common/Win1252.h"
#include "data/Data.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

constexpr std::size_t BlockSize = 256 * 1024;

// The first eight bytes of a key as one number that orders as the bytes do: most comparisons
// of the sort end on it, without reading the keys themselves.
std::uint64_t KeyPrefix(std::string_view key) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}

// The sort's order of two rows whose keys' first eight bytes are equal: keys, then names
// ignoring case, then the former position (`a` is earlier there when both are equal).
bool SortsBefore(std::string_view keyA, std::string_view textA, std::string_view keyB,
                 std::string_view textB, bool aIsEarlier) {
    if (const int byKey = keyA.compare(keyB))
        return byKey < 0;
    if (const int byText = AnsiCompareText(textA, textB))
        return byText < 0;
    return aIsEarlier;
}

} // namespace

void TCardList::Clear() {
    FRows.clear();
    FBlocks.clear();
}

void TCardList::Reserve(int count) {
    FRows.reserve(count);
}

std::string& TCardList::Block(std::size_t size) {
    if (FBlocks.empty() || FBlocks.back().capacity() - FBlocks.back().size() < size) {
        FBlocks.emplace_back().reserve(std::max(BlockSize, size));
    }
    return FBlocks.back();
}

void TCardList::AddRow(std::string_view text, const TDataItem* item) {
    // A folded character is at most two: "\xC6" gives "AE".
    std::string& block = Block(2 * text.size());
    const std::size_t start = block.size();
    AppendAnsiSortKey(block, text);
    FRows.push_back({text, std::string_view(block).substr(start), item});
}

void TCardList::Add(std::string_view text, const TDataItem* item) {
    std::string& block = Block(text.size());
    const std::size_t start = block.size();
    block += text;
    AddRow(std::string_view(block).substr(start), item);
}

void TCardList::Fill(const TDatabase& database) {
    const int count = database.Count();
    Clear();
    Reserve(count);
    std::vector<const TDataItem*> items(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        items[k] = database.Items(k);
    // The entries come in hash order, scattered over memory, and each name lies elsewhere
    // again: each entry is fetched ahead, and its name once the entry is there.
    constexpr int EntriesAhead = 16, NamesAhead = 8;
    for (int k = 0; k < count; ++k) {
        if (k + EntriesAhead < count)
            __builtin_prefetch(items[k + EntriesAhead]);
        if (k + NamesAhead < count)
            __builtin_prefetch(items[k + NamesAhead]->DisplayNameText().data());
        AddRow(items[k]->DisplayNameText(), items[k]);
    }
}

std::vector<int> TCardList::Sort() {
    struct TEntry {
        std::uint64_t Prefix;
        int Row;
    };
    std::vector<TEntry> order(FRows.size());
    for (std::size_t row = 0; row < FRows.size(); ++row)
        order[row] = {KeyPrefix(FRows[row].Key), static_cast<int>(row)};
    // Equal rows keep their former order: the row number decides last.
    std::sort(order.begin(), order.end(), [this](const TEntry& a, const TEntry& b) {
        if (a.Prefix != b.Prefix)
            return a.Prefix < b.Prefix;
        const TCardRow& rowA = FRows[a.Row];
        const TCardRow& rowB = FRows[b.Row];
        return SortsBefore(rowA.Key, rowA.Text, rowB.Key, rowB.Text, a.Row < b.Row);
    });
    std::vector<int> newPosition(FRows.size());
    for (int position = 0; position < Count(); ++position)
        newPosition[order[position].Row] = position;
    std::vector<TEntry>().swap(order);
    MoveRows(newPosition);
    return newPosition;
}

// In place, one cycle of the permutation after the other: a sorted copy of a million rows
// would be held beside the rows themselves.
void TCardList::MoveRows(const std::vector<int>& newPosition) {
    std::vector<bool> placed(FRows.size());
    for (std::size_t start = 0; start < FRows.size(); ++start) {
        if (placed[start])
            continue;
        // Each row put in its place hands on the row it displaces, which came from there.
        TCardRow carried = FRows[start];
        std::size_t from = start;
        do {
            const auto to = static_cast<std::size_t>(newPosition[from]);
            std::swap(carried, FRows[to]);
            placed[from] = true;
            from = to;
        } while (from != start);
    }
}

int TCardList::IndexOf(const TDataItem* item) const {
    const auto found = std::find_if(FRows.begin(), FRows.end(),
                                    [item](const TCardRow& row) { return row.Item == item; });
    return found == FRows.end() ? -1 : static_cast<int>(found - FRows.begin());
}

TSearchResult TCardList::Search(std::string_view text) const {
    if (text.empty())
        return {};
    const std::string key = AnsiSortKey(text);
    // Each row's first key.size() key characters, in row order, never decrease; the walk from
    // the top stops at the first row whose prefix does not sort below the text, found here by
    // halving.
    const auto stop = std::partition_point(FRows.begin(), FRows.end(), [&key](const TCardRow& row) {
        return std::string_view(row.Key).substr(0, key.size()) < key;
    });
    if (stop == FRows.end())
        return {};
    const int row = static_cast<int>(stop - FRows.begin());
    if (stop->Key.starts_with(key))
        return {true, true, row};
    return {false, true, row - 1};
}

const TDataItem* FindFirstCard(const TDatabase& database, std::string_view text) {
    if (text.empty())
        return nullptr;
    const std::string wanted = AnsiSortKey(text);
    const TDataItem* best = nullptr;
    std::string_view bestText;
    std::string bestKey, key;
    // The database's order is the list's order before the sort: an equal later card loses.
    for (int k = 0; k < database.Count(); ++k) {
        const TDataItem* item = database.Items(k);
        const std::string_view name = item->DisplayNameText();
        key.clear();
        AppendAnsiSortKey(key, name);
        if (!key.starts_with(wanted))
            continue;
        if (!best || SortsBefore(key, name, bestKey, bestText, false)) {
            best = item;
            bestText = name;
            bestKey = key;
        }
    }
    return best;
}
