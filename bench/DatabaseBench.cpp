// Loading the card database, beside pugixml parsing the same two files and walking their
// records.
#include "support/BenchData.h"

#include "common/HashList.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "data/xLib.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <pugixml.hpp>
#include <set>

namespace {

// The resident memory the load adds, measured on the first load of the process, against the
// size of the two files it reads.
void LoadDatabaseMemory(benchmark::State& state) {
    SetDataDir(BenchDataDir());
    ResetDatabaseForTesting();
    long added = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        LoadDatabase();
        added = ResidentKiB() - before;
    }
    const std::string dir = BenchDataDir();
    state.counters["resident_KiB"] = double(added);
    state.counters["files_KiB"] =
        double(FileSize(dir + "oracle.xml") + FileSize(dir + "cards_summary.xml")) / 1024;
}

// The identifiers in the hash list's order, stated independently of the list: in order of
// first appearance over both files (letter case ignored), then stably by bucket, the low ten
// bits of the upper-cased identifier's hash.
std::vector<std::string> ExpectedOrder() {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const char* file : {"oracle.xml", "cards_summary.xml"}) {
        pugi::xml_document document;
        document.load_file((BenchDataDir() + file).c_str());
        for (pugi::xml_node record : document.document_element().children()) {
            const std::string id = Utf8ToAnsi(record.attribute("id").value());
            if (!id.empty() && seen.insert(AnsiUpperCase(id)).second)
                ids.push_back(id);
        }
    }
    std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        return (TextHash(AnsiUpperCase(a)) & 1023) < (TextHash(AnsiUpperCase(b)) & 1023);
    });
    return ids;
}

void LoadDatabaseBench(benchmark::State& state) {
    SetDataDir(BenchDataDir());
    for (auto _ : state) {
        state.PauseTiming();
        ResetDatabaseForTesting();
        state.ResumeTiming();
        LoadDatabase();
    }
    state.counters["cards"] = Database() ? Database()->Count() : 0;
    if (!Database() || Database()->Count() < std::stoi(ManifestValue("cards"))) {
        state.SkipWithError("the database holds fewer cards than the generator made");
        return;
    }
    // The first card listed depends on this order: the index must not change it.
    const std::vector<std::string> expected = ExpectedOrder();
    bool same = static_cast<int>(expected.size()) == Database()->Count();
    for (int k = 0; same && k < Database()->Count(); ++k)
        same = Database()->Items(k)->Id() == expected[static_cast<std::size_t>(k)];
    if (!same)
        state.SkipWithError("the entries are not in the hash list's order");
}

// Parse, then read "id" and "name" of every record: the least a load has to do.
void LoadDatabaseFloor(benchmark::State& state) {
    const std::string dir = BenchDataDir();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const char* file : {"oracle.xml", "cards_summary.xml"}) {
            pugi::xml_document document;
            document.load_file((dir + file).c_str());
            for (pugi::xml_node record : document.document_element().children())
                bytes += std::strlen(record.attribute("id").value()) +
                         std::strlen(record.attribute("name").value());
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// Every record of every card through Values(i), its node and its CDATA texts: what a caller
// that reads all the cards' texts pays, each record being parsed again on its own.
void AllValues(benchmark::State& state) {
    SetDataDir(BenchDataDir());
    LoadDatabase();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (std::int32_t k = 0; k < Database()->Count(); ++k) {
            const TDataItem* item = Database()->Items(k);
            for (std::int32_t v = 0; v < item->ValueCount(); ++v) {
                const IXMLDOMNodeList children = item->Values(v).Node.childNodes();
                for (std::int32_t c = 0; c < children.length(); ++c)
                    bytes += children.item(c).nodeValue().size();
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

} // namespace

// First, while nothing else has been loaded.
BENCHMARK(LoadDatabaseMemory)->Name("LoadDatabase.memory")->Iterations(1)->Repetitions(1);
BENCHMARK(LoadDatabaseBench)->Name("LoadDatabase")->Unit(benchmark::kMillisecond);
BENCHMARK(LoadDatabaseFloor)->Name("LoadDatabase.floor")->Unit(benchmark::kMillisecond);
BENCHMARK(AllValues)->Name("AllValues")->Unit(benchmark::kMillisecond);
