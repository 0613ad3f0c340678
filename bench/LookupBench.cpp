// The forgiving lookup: building its name index once, and one lookup of a text that no card
// name begins with, over a mix of the selections people make (decklist lines, plurals, parts
// of names, sentences, typing errors, ordinary text). Also counts how many of the mix show
// the card they were made from.
#include "support/BenchData.h"

#include "app/CardList.h"
#include "app/ForgivingLookup.h"
#include "app/NameIndex.h"
#include "data/Data.h"
#include "data/xLib.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

namespace {

const TCardList& Cards() {
    static const TCardList* cards = [] {
        SetDataDir(BenchDataDir());
        LoadDatabase();
        auto* list = new TCardList;
        list->Fill(*Database());
        list->Sort();
        return list;
    }();
    return *cards;
}

struct TSelection {
    std::string Text;
    int Row; // the card it was made from, or -1 for ordinary text
};

std::vector<std::string> Words(const std::string& name) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < name.size()) {
        const std::size_t space = name.find(' ', start);
        const std::size_t end = space == std::string::npos ? name.size() : space;
        if (end > start)
            words.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// 1,000 selections made from names picked at random (seeded), in seven forms, one in eight
// of them ordinary text. Only the ones that no name begins with are kept.
std::vector<TSelection> Selections(const TCardList& cards) {
    static const char* const Ordinary[] = {"hello world",
                                           "Thanks for the help",
                                           "The quick brown fox jumps over the lazy dog",
                                           "12345",
                                           "see you tomorrow at the store",
                                           "what time is it"};
    std::mt19937 random(11);
    std::vector<TSelection> selections;
    while (selections.size() < 1000) {
        const int row = static_cast<int>(random() % cards.Count());
        const std::string name(cards.Row(row).Text);
        const std::vector<std::string> words = Words(name);
        std::string text;
        switch (random() % 8) {
        case 0:
            text = std::to_string(1 + random() % 4) + "x " + name + " (OR) 12";
            break;
        case 1:
            text = "\"" + name + ".\"";
            break;
        case 2:
            text = name + "s";
            break;
        case 3:
            text = "I cast " + name + " last turn";
            break;
        case 4:
            if (words.size() < 2)
                continue;
            text = words.back();
            break;
        case 5: {
            if (name.size() < 8)
                continue;
            text = name;
            const std::size_t at = 2 + random() % (name.size() - 4);
            std::swap(text[at], text[at + 1]);
            break;
        }
        case 6:
            text = name + " deals 3 damage to any target";
            break;
        default:
            selections.push_back({Ordinary[random() % std::size(Ordinary)], -1});
            continue;
        }
        if (!cards.Search(text).Found)
            selections.push_back({text, row});
    }
    return selections;
}

void NameIndexBench(benchmark::State& state) {
    const TCardList& cards = Cards();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const TNameIndex names(cards);
        bytes = names.MemoryBytes();
    }
    state.counters["cards"] = cards.Count();
    state.counters["index_KiB"] = double(bytes) / 1024;
}

void ForgivingLookUpBench(benchmark::State& state) {
    const TCardList& cards = Cards();
    const TNameIndex names(cards);
    const std::vector<TSelection> selections = Selections(cards);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindForgiving(cards, names, selections[next].Text));
        next = (next + 1) % selections.size();
    }
    // How many show their own card (a part of a name may rightly show another card that has
    // it too), and how many ordinary texts show one.
    int right = 0, made = 0, ordinary = 0, opened = 0;
    for (const TSelection& selection : selections) {
        const int row = FindForgiving(cards, names, selection.Text);
        if (selection.Row < 0) {
            ++ordinary;
            opened += row >= 0;
        } else {
            ++made;
            right += row >= 0 && cards.Row(row).Text == cards.Row(selection.Row).Text;
        }
    }
    state.counters["right_percent"] = 100.0 * right / std::max(made, 1);
    state.counters["ordinary_opened"] = opened;
    state.counters["ordinary"] = ordinary;
}

} // namespace

BENCHMARK(NameIndexBench)->Name("NameIndex")->Unit(benchmark::kMillisecond);
BENCHMARK(ForgivingLookUpBench)->Name("ForgivingLookUp")->Unit(benchmark::kMicrosecond);
