// The lookup on any card names and any looked-up text: the list sorts as its keys say and its
// search stops where a walk from the top stops, the name index finds by whole words what a
// search over every name's keys finds, and the forgiving lookup shows a row or none.
// The input is lines: the card names (8-bit text), then the looked-up text.
#include "FuzzSupport.h"

#include "app/CardList.h"
#include "app/ForgivingLookup.h"
#include "app/LookupText.h"
#include "app/NameIndex.h"
#include "common/Win1252.h"

#include <vector>

namespace {

constexpr std::size_t MaxNames = 200;

// Distinct stand-ins for cards, in the order the names were added: the list never reads them.
const TDataItem* Card(std::size_t n) {
    static char tokens[MaxNames];
    return reinterpret_cast<const TDataItem*>(&tokens[n]);
}

void CheckOrder(const TCardList& list) {
    for (int row = 1; row < list.Count(); ++row) {
        const TCardRow above = list.Row(row - 1), below = list.Row(row);
        const int byKey = AnsiSortKey(above.Text).compare(AnsiSortKey(below.Text));
        const int byText = AnsiCompareText(above.Text, below.Text);
        FUZZ_CHECK(byKey < 0 ||
                       (byKey == 0 && (byText < 0 || (byText == 0 && above.Item < below.Item))),
                   "rows out of order");
    }
}

void CheckSearch(const TCardList& list, const std::string& text) {
    TSearchResult walk;
    if (!text.empty()) {
        const std::string key = AnsiSortKey(text);
        for (int row = 0; row < list.Count(); ++row) {
            const int order = key.compare(AnsiSortKey(list.Row(row).Text).substr(0, key.size()));
            if (order <= 0) {
                walk = order == 0 ? TSearchResult{true, true, row}
                                  : TSearchResult{false, true, row - 1};
                break;
            }
        }
    }
    const TSearchResult search = list.Search(text);
    FUZZ_CHECK(search.Found == walk.Found && search.MovesCurrent == walk.MovesCurrent &&
                   (!walk.MovesCurrent || search.Row == walk.Row),
               "the search stopped elsewhere than the walk");
}

// The row the index should find for `key` of `form` among the whole keys (and, unless
// `fromFirstWord`, the keys from a later word on): the shortest name, then the first row.
int ReferencePrefix(const TCardList& list, TNameIndex::TForm form, const std::string& key,
                    bool fromFirstWord) {
    const auto continues = [&key](std::string_view text) {
        return text.starts_with(key) && (text.size() == key.size() || text[key.size()] == ' ');
    };
    int best = -1;
    for (int row = 0; row < list.Count(); ++row) {
        const std::string_view name = list.Row(row).Text;
        std::vector<std::pair<std::string, bool>> keys{{LooseKey(name), false}};
        const std::size_t open = name.rfind(" (");
        if (name.ends_with(')') && open != std::string_view::npos && open > 0) {
            const std::string before = LooseKey(name.substr(0, open));
            if (!before.empty() && before != keys[0].first)
                keys.emplace_back(before, true);
        }
        for (auto& [text, alias] : keys) {
            if (form == TNameIndex::TForm::Stem)
                text = StemKey(text);
            bool found = !text.empty() && continues(text);
            for (std::size_t i = 0; !found && !fromFirstWord && !alias && i < text.size(); ++i)
                found = text[i] == ' ' && continues(std::string_view(text).substr(i + 1));
            const auto length = [&list](int r) { return list.Row(r).Text.size(); };
            if (found && (best < 0 || length(row) < length(best)))
                best = row;
        }
    }
    return best;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartQt(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines{std::string()};
    for (const char c : AsText(data, size)) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    const std::string text = lines.back();
    lines.pop_back();
    if (lines.size() > MaxNames)
        lines.resize(MaxNames);

    TCardList list;
    for (std::size_t n = 0; n < lines.size(); ++n)
        list.Add(lines[n], Card(n));
    const std::vector<int> moved = list.Sort();
    for (std::size_t n = 0; n < lines.size(); ++n)
        FUZZ_CHECK(list.Row(moved[n]).Item == Card(n), "a row's new position is not where it went");
    CheckOrder(list);
    CheckSearch(list, text);

    const TNameIndex names(list);
    const std::string loose = LooseKey(text);
    for (const auto form : {TNameIndex::TForm::Loose, TNameIndex::TForm::Stem}) {
        const std::string key = form == TNameIndex::TForm::Stem ? StemKey(loose) : loose;
        for (const bool fromFirstWord : {true, false})
            FUZZ_CHECK(key.empty() || names.BestWordPrefix(form, key, fromFirstWord) ==
                                          ReferencePrefix(list, form, key, fromFirstWord),
                       "the index found another name than a search over every key");
    }
    const int row = FindForgiving(list, names, text);
    FUZZ_CHECK(row >= -1 && row < list.Count(), "the forgiving lookup gave no row of the list");
    return 0;
}
