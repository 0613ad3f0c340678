/*
 * Keeps the history and favourites lists in memory, each read from its own file when first asked
 * for and written back after changes. The TCardStore constructor loads the entries, and every
 * change goes through Changed, which marks the list unsaved and either arms a one-shot timer or,
 * with no application object, saves at once. Save writes the whole list only while it is unsaved,
 * and keeps it unsaved when writing fails. TRecentCards trims the loaded list to unique
 * identifiers within Capacity, and TFavourites adds or removes by identifier. RecentCards and
 * Favourites build the two stores lazily from the XDG paths, and SaveCardStores flushes only those
 * already built.
 */
#include "history/CardStore.h"
#include "common/AtomicFile.h"
#include "common/ExtUtils.h"
#include "common/Win1252.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <unordered_set>

namespace {

const std::string HistoryTitle = "# Lorewick history";
const std::string FavouritesTitle = "# Lorewick favourites";

// An XDG base folder: the variable when it holds an absolute path, else the default below
// the home folder.
QString BaseFolder(const char* variable, const char* underHome) {
    // An empty or relative value falls back to the home folder: with XDG_STATE_HOME unset, the
    // history goes below ~/.local/state.
    const QString value = QFile::decodeName(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + "/" + underHome;
}

// Never freed, as the database is not: the end of the process gives the memory back, and a
// timer must not outlive the application object.
TRecentCards* TheRecentCards = nullptr;
TFavourites* TheFavourites = nullptr;

} // namespace

TCardStore::TCardStore(QString path, std::string title)
    : FPath(std::move(path)), FTitle(std::move(title)) {
    TCardListRead read = ReadCardListFile(FPath, FTitle);
    FEntries = std::move(read.Entries);
    FWritable = read.Writable;
}

TCardStore::~TCardStore() = default;

void TCardStore::Changed() {
    FUnsaved = true;
    if (!QCoreApplication::instance())
        return Save(); // no event loop to wait for
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setSingleShot(true);
        FTimer->setInterval(CardStoreSaveDelayMs);
        // The lambda captures this, but the timer is owned by the store, so the connection ends
        // when the store is destroyed.
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Save(); });
    }
    // Started by the first change only: a stream of changes still reaches the disk in time.
    if (!FTimer->isActive())
        FTimer->start();
}

void TCardStore::Save() {
    // Stopping the timer first lets a direct call, such as from SaveCardStores, cancel the pending
    // write.
    if (FTimer)
        FTimer->stop();
    if (!FUnsaved)
        return;
    std::string reason;
    if (!FWritable)
        reason = "the unusable file could not be moved aside";
    else {
        try {
            WriteCardListFile(FPath, FTitle, FEntries);
            FUnsaved = false;
            FToldFailure = false;
            return;
        } catch (const ESaveError& error) {
            reason = error.Message();
        }
    }
    // FToldFailure is cleared only by a successful write, so repeated failures are reported once
    // until a save succeeds. FUnsaved stays true, so the next Changed tries again.
    if (!FToldFailure)
        Notice("cannot save " + FPath + ": " + QString::fromLocal8Bit(reason));
    FToldFailure = true;
}

TRecentCards::TRecentCards(QString path) : TCardStore(std::move(path), HistoryTitle) {
    // A file written by hand may repeat a card or hold more: the first of each is the newest.
    std::vector<TCardEntry> unique;
    std::unordered_set<std::string> seen;
    for (TCardEntry& entry : FEntries) {
        if (unique.size() == Capacity)
            break;
        // The upper-cased key matches the AnsiSameText comparison in Add. For a file of cabal,
        // CABAL, x, this keeps cabal and x, and the first copy is the newest.
        if (seen.insert(AnsiUpperCase(entry.Id)).second)
            unique.push_back(std::move(entry));
    }
    FEntries = std::move(unique);
}

void TRecentCards::Add(const std::string& id, const std::string& name, std::int64_t time) {
    const auto old = std::find_if(FEntries.begin(), FEntries.end(), [&](const TCardEntry& entry) {
        return AnsiSameText(entry.Id, id);
    });
    // Removing the old copy keeps the size the same. Only a new card at Capacity drops the back
    // entry, which is the oldest.
    if (old != FEntries.end())
        FEntries.erase(old);
    else if (FEntries.size() == Capacity)
        FEntries.pop_back();
    FEntries.insert(FEntries.begin(), {id, name, time});
    Changed();
}

void TRecentCards::Clear() {
    FEntries.clear();
    Changed();
}

TFavourites::TFavourites(QString path) : TCardStore(std::move(path), FavouritesTitle) {}

bool TFavourites::Contains(const std::string& id) const {
    return std::any_of(FEntries.begin(), FEntries.end(),
                       [&](const TCardEntry& entry) { return AnsiSameText(entry.Id, id); });
}

bool TFavourites::Toggle(const std::string& id, const std::string& name, std::int64_t time) {
    const size_t before = FEntries.size();
    std::erase_if(FEntries, [&](const TCardEntry& entry) { return AnsiSameText(entry.Id, id); });
    // An unchanged size means nothing was erased, so the card was absent and is added now. Changed
    // runs in both cases.
    const bool added = FEntries.size() == before;
    if (added)
        FEntries.push_back({id, name, time});
    Changed();
    return added;
}

QString RecentCardsPath() {
    return BaseFolder("XDG_STATE_HOME", ".local/state") + "/lorewick/history.txt";
}

QString FavouritesPath() {
    return BaseFolder("XDG_DATA_HOME", ".local/share") + "/lorewick/favourites.txt";
}

TRecentCards& RecentCards() {
    if (!TheRecentCards)
        TheRecentCards = new TRecentCards(RecentCardsPath());
    return *TheRecentCards;
}

TFavourites& Favourites() {
    if (!TheFavourites)
        TheFavourites = new TFavourites(FavouritesPath());
    return *TheFavourites;
}

void SaveCardStores() {
    if (TheRecentCards)
        TheRecentCards->Save();
    if (TheFavourites)
        TheFavourites->Save();
}

void ResetCardStoresForTesting() {
    // The default destructor does not save, so pending changes are discarded together with the
    // timer.
    delete TheRecentCards;
    TheRecentCards = nullptr;
    delete TheFavourites;
    TheFavourites = nullptr;
}

std::int64_t CardStoreNow() {
    return QDateTime::currentSecsSinceEpoch();
}
