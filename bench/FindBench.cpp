// The find: reading every card's fields (done at the first find), queries of each kind over
// them, and the find panel answering keystrokes with its result list repainted.
#include "support/BenchData.h"

#include "app/CardList.h"
#include "app/FindPanel.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "find/CardFinder.h"
#include "find/Query.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The database loaded once, and its rows sorted as the card list sorts them.
const TCardList& SortedCards() {
    static TCardList cards;
    if (cards.Count() == 0) {
        SetDataDir(BenchDataDir());
        LoadDatabase();
        cards.Fill(*Database());
        cards.Sort();
    }
    return cards;
}

// The cards in the list's order.
const std::vector<const TDataItem*>& SortedItems() {
    static std::vector<const TDataItem*> items;
    if (items.empty()) {
        const TCardList& cards = SortedCards();
        for (int row = 0; row < cards.Count(); ++row)
            items.push_back(cards.Row(row).Item);
    }
    return items;
}

const TCardFinder& Finder() {
    static const TCardFinder finder(SortedItems());
    return finder;
}

// Reading every field of every card, as a query naming each kind of field does the first
// time, and the memory they take. The terms are joined by "or": side by side, a term would
// not read its field once the others left no card.
void Fields(benchmark::State& state) {
    const std::vector<const TDataItem*>& items = SortedItems();
    const TQueryNode everyField = ParseQuery("x or t:x or o:x or ru:x or r:x");
    const char* const columns[] = {"name", "type", "rules", "rulings", "sets", "rarities"};
    for (auto _ : state) {
        const long before = ResidentKiB();
        const TCardFinder finder(items);
        benchmark::DoNotOptimize(finder.Find(everyField));
        state.counters["resident_KiB"] = double(ResidentKiB() - before);
        state.counters["fields_KiB"] = double(finder.Fields().Bytes()) / 1024;
        for (int c = 0; c < int(TTextColumn::Count); ++c)
            state.counters[std::string(columns[c]) + "_KiB"] =
                double(finder.Fields().TextBytes(TTextColumn(c))) / 1024;
    }
    state.counters["cards"] = double(items.size());
}

void Query(benchmark::State& state, const char* text) {
    const TCardFinder& finder = Finder();
    const TQueryNode query = ParseQuery(text);
    std::size_t found = 0;
    for (auto _ : state) {
        found = finder.Find(query).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

// The panel, shown offscreen, given a query one character at a time; each keystroke's time
// runs from the changed text to the result list painted.
void Keystroke(benchmark::State& state) {
    TFindPanel panel(SortedCards(), nullptr);
    panel.resize(260, 400);
    panel.show();
    panel.Refresh(); // the fields are read before the first keystroke, as the first find does
    QApplication::processEvents();
    const QString typed = "t:creature o:\"draw a card\" mv<=3 or ru:\"triggers only\"";
    int length = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        panel.QueryEdit->setText(typed.left(length));
        panel.Results->viewport()->repaint();
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(Fields)->Name("Find.fields")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Query, word, "sk")->Name("Find/word")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Query, exact, "!\"Lamp of the Watch\"")
    ->Name("Find/exact")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Query, rules, "o:\"draw a card\"")
    ->Name("Find/rules")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Query, reminder, "fo:\"can't be blocked\"")
    ->Name("Find/reminder")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Query, rulings, "ru:\"triggers only once\"")
    ->Name("Find/rulings")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Query, fields, "t:creature c:r mv<=2 pow>=2")
    ->Name("Find/fields")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Query, combined, "(t:artifact or t:land or c:m) -c:g r:u -o:draw tou!=1")
    ->Name("Find/combined")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Keystroke)->Name("Find/keystroke")->Unit(benchmark::kMillisecond);
