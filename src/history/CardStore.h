#pragma once
#include "history/CardListFile.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

class QTimer;

// How long after a change its file is written at the latest. Changes within that time are
// written together, so a killed program loses at most this much.
constexpr int CardStoreSaveDelayMs = 500;

// A list of cards kept in a file of its own (see CardListFile.h): read when made, written
// through the atomic writer at most CardStoreSaveDelayMs after a change, and when Save is
// called. Nothing is written while nothing changed.
class TCardStore {
public:
    TCardStore(QString path, std::string title);
    virtual ~TCardStore();
    TCardStore(const TCardStore&) = delete;
    TCardStore& operator=(const TCardStore&) = delete;

    const std::vector<TCardEntry>& Entries() const { return FEntries; }
    const QString& Path() const { return FPath; }
    bool Unsaved() const { return FUnsaved; }
    // Writes the file now when something changed. A failure is said once on standard error
    // (a full disk must not stop lookups) and the next change tries again.
    void Save();

protected:
    // Called after every change of the entries.
    void Changed();
    std::vector<TCardEntry> FEntries;

private:
    QString FPath;
    std::string FTitle;
    bool FWritable = true;
    bool FUnsaved = false;
    bool FToldFailure = false;
    std::unique_ptr<QTimer> FTimer;
};

// The last cards shown, newest first, each card once.
class TRecentCards : public TCardStore {
public:
    static constexpr size_t Capacity = 200;
    explicit TRecentCards(QString path);

    // Puts the card first with the time, dropping an older entry of it and the oldest beyond
    // the capacity. Identifiers compare as the card registry does, ignoring letter case.
    void Add(const std::string& id, const std::string& name, std::int64_t time);
    void Clear();
};

// The cards the user marked, in the order marked.
class TFavourites : public TCardStore {
public:
    explicit TFavourites(QString path);

    bool Contains(const std::string& id) const;
    // Adds the card, or removes it when it is there; true when it is a favourite now.
    bool Toggle(const std::string& id, const std::string& name, std::int64_t time);
};

// The files of the current user: $XDG_STATE_HOME/lorewick/history.txt (~/.local/state) and
// $XDG_DATA_HOME/lorewick/favourites.txt (~/.local/share).
QString RecentCardsPath();
QString FavouritesPath();

// The program's two lists, read from the user's files on first use.
TRecentCards& RecentCards();
TFavourites& Favourites();
// Writes whichever of them changed; the program calls it as it ends.
void SaveCardStores();
// Forgets both lists unsaved, so the next use reads the files of the current environment.
void ResetCardStoresForTesting();

// Seconds since 1970 (UTC): the time of an entry made now.
std::int64_t CardStoreNow();
