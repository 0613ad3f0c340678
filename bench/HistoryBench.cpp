// The history and the favourites: reading a long list at start, the one append a lookup
// makes, and a step back or forward in the docked card window beside a cached lookup.
#include "support/BenchData.h"
#include "support/BenchForm.h"
#include "support/WholeFile.h"

#include "app/Main.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "history/CardListFile.h"
#include "history/CardStore.h"
#include "view/CardNavigation.h"
#include "view/CardWindows.h"
#include "view/WInfo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <utility>

namespace {

std::vector<TCardEntry> Entries(int count) {
    std::vector<TCardEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({"card_" + std::to_string(i) + "_of_a_longer_identifier",
                           "K\xe4rv\xf6ld's Card Number " + std::to_string(i), 1765617125 + i});
    return entries;
}

// A list file of 10,000 cards read as at start: the favourites keep them all, the history
// its newest 200 (a file edited by hand may hold more).
template <class TList>
void ReadLongList(benchmark::State& state, const char* title, std::size_t kept) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/list.txt";
    WriteFile(path, QByteArray::fromStdString(SerializeCardList(title, Entries(10000))));
    for (auto _ : state) {
        TList list(path);
        if (list.Entries().size() != kept)
            state.SkipWithError("the list was not read whole");
    }
}

void ReadFavourites(benchmark::State& state) {
    ReadLongList<TFavourites>(state, "# Lorewick favourites", 10000);
}

void ReadHistory(benchmark::State& state) {
    ReadLongList<TRecentCards>(state, "# Lorewick history", TRecentCards::Capacity);
}

// The one append of a lookup, into a full history (the save is left to its timer).
void RecentAppend(benchmark::State& state) {
    QTemporaryDir folder;
    TRecentCards recent(folder.path() + "/history.txt");
    const std::vector<TCardEntry> entries = Entries(1000);
    for (const TCardEntry& entry : entries)
        recent.Add(entry.Id, entry.Name, entry.Time);
    std::size_t next = 0;
    for (auto _ : state) {
        const TCardEntry& entry = entries[next];
        recent.Add(entry.Id, entry.Name, entry.Time);
        next = (next + 7) % entries.size();
    }
}

void LayOut(benchmark::State& state, TInfoForm* window) {
    if (!window || !window->Item())
        return state.SkipWithError("no card shown");
    QTextDocument& page = *window->RichView()->document();
    benchmark::DoNotOptimize(page.documentLayout()->blockBoundingRect(page.lastBlock()));
}

// Back and forward in turn between two cards, each laid out, as LookUp/cached lays out its
// card; pictures are cached by the first showing.
void BackForward(benchmark::State& state) {
    TMainForm& form = BenchForm();
    form.LookUp(AnsiToQString(Database()->Items(0)->DisplayName()));
    form.LookUp(AnsiToQString(Database()->Items(Database()->Count() / 2)->DisplayName()));
    TInfoForm* window = form.CardWindows().ReusableCardWindow();
    int steps = -1;
    for (auto _ : state) {
        if (!window->Navigation()->Go(steps))
            state.SkipWithError("the step was not taken");
        LayOut(state, window);
        steps = -steps;
    }
}

} // namespace

BENCHMARK(ReadFavourites)->Name("ListRead/favourites")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadHistory)->Name("ListRead/history")->Unit(benchmark::kMillisecond);
BENCHMARK(RecentAppend)->Name("RecentAppend")->Unit(benchmark::kMicrosecond);
BENCHMARK(BackForward)->Name("BackForward")->Unit(benchmark::kMillisecond);
