// A card's page: composing it from the card's records and importing it into the card
// window's view, laid out, for a typical card and for the longest one; beside laying out
// the same page as plain text. And pages made to make the layout crawl.
#include "support/BenchData.h"

#include "common/Win1252.h"
#include "data/Data.h"
#include "data/xLib.h"
#include "data/xXML.h"
#include "view/CardPage.h"
#include "view/CardPictures.h"
#include "view/CardWindows.h"
#include "view/PageImport.h"
#include "view/WInfo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

const TDataItem* ManifestCard(const std::string& key) {
    SetDataDir(BenchDataDir());
    LoadDatabase();
    return Database()->FindItem(MakeIdentifier(ManifestValue(key)));
}

// Lays the whole document out, as the first paint of the page would.
void LayOut(QTextDocument& document) {
    benchmark::DoNotOptimize(document.documentLayout()->blockBoundingRect(document.lastBlock()));
}

// A card window sized like the docked one, shown offscreen, on its own.
TInfoForm& Window() {
    static TCardWindows* windows = new TCardWindows(nullptr);
    static TInfoForm* window = [] {
        auto* made = new TInfoForm(*windows, "bench");
        made->resize(516, 434);
        made->show();
        QApplication::processEvents();
        qAddPostRoutine([] { delete windows; });
        return made;
    }();
    return *window;
}

void ComposePage(benchmark::State& state, const char* card) {
    const TDataItem* item = ManifestCard(card);
    if (!item) {
        state.SkipWithError("the manifest's card is not in the database");
        return;
    }
    TInfoForm& window = Window();
    for (auto _ : state) {
        window.SetItem(item);
        LayOut(*window.RichView()->document());
    }
    state.counters["page_bytes"] = double(ComposePageText(item).size());
}

void ComposePageFloor(benchmark::State& state, const char* card) {
    const TDataItem* item = ManifestCard(card);
    if (!item) {
        state.SkipWithError("the manifest's card is not in the database");
        return;
    }
    const QTextDocument& view = *Window().RichView()->document();
    const QString text = AnsiToQString(PagePlainText(item));
    QTextDocument document;
    document.setDefaultFont(view.defaultFont());
    document.setTextWidth(view.textWidth());
    for (auto _ : state) {
        document.setPlainText(text);
        LayOut(document);
    }
}

std::string Repeated(const std::string& text, int copies) {
    std::string result;
    for (int i = 0; i < copies; ++i)
        result += text;
    return result;
}

// Pages made to make the layout crawl, in a card view of the docked window's size: imported
// with the card pictures' request (missing pictures, as a hostile page names) and laid out.
void HostilePage(benchmark::State& state, const std::string& page) {
    static QTextBrowser* view = [] {
        auto* made = new QTextBrowser;
        made->resize(516, 434);
        made->show();
        qAddPostRoutine([] { delete view; });
        return made;
    }();
    TPageImporter importer(*view->document());
    importer.SetPictureRequest(PictureNeeded);
    for (auto _ : state) {
        importer.Load(page);
        LayOut(*view->document());
        QApplication::processEvents(); // the view's own relayout and paint
    }
    state.counters["page_bytes"] = double(page.size());
}

std::string SizedPictures() {
    std::string page;
    for (int i = 0; i < 20000; ++i)
        page += "<img src=\"G.gif\" width=" + std::to_string(i % 4000 + 1) +
                " height=" + std::to_string(i / 4000 + 1) + ">";
    return page;
}

} // namespace

BENCHMARK_CAPTURE(HostilePage, symbols, Repeated("<img src=\"G.gif\" width=16 height=16>", 20000))
    ->Name("HostilePage/symbols")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePage, sizes, SizedPictures())
    ->Name("HostilePage/sizes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePage, tall, Repeated("<img src=\"G.gif\" width=32767 height=32767>", 300))
    ->Name("HostilePage/tall")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostilePage, word, std::string(1000000, 'x'))
    ->Name("HostilePage/word")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(ComposePage, typical, "typical")
    ->Name("ComposePage/typical")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ComposePageFloor, typical, "typical")
    ->Name("ComposePage/typical.floor")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ComposePage, longest, "longest")
    ->Name("ComposePage/longest")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ComposePageFloor, longest, "longest")
    ->Name("ComposePage/longest.floor")
    ->Unit(benchmark::kMicrosecond);
