#include "app/FindCommand.h"

#include "app/CardList.h"
#include "app/EmptyState.h"
#include "common/Exception.h"
#include "common/ExtUtils.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "find/CardFinder.h"

#include <cstdio>
#include <vector>

int RunFindCommand(const std::string& wanted) {
    TQueryNode query;
    try {
        query = ParseQuery(wanted);
    } catch (const TQueryError& error) {
        std::fputs((error.Message() + "\n").c_str(), stderr);
        return 2;
    }
    std::string loadError;
    try {
        LoadDatabase();
    } catch (const Exception& error) {
        loadError = error.Message();
    }
    const TDatabase& database = *Database();
    if (database.Count() == 0) {
        std::fputs(EmptyStateText(loadError).c_str(), stderr);
        return 1;
    }
    if (!loadError.empty())
        throw Exception(loadError);

    // The query runs in the database's order; only the cards it finds are then sorted as the
    // card list sorts them (equal names keep the database's order there too).
    std::vector<const TDataItem*> items(static_cast<std::size_t>(database.Count()));
    for (int k = 0; k < database.Count(); ++k)
        items[static_cast<std::size_t>(k)] = database.Items(k);
    // One query, then the process ends: coding the words to keep the texts small would cost
    // more than it saves here.
    const TCardFinder finder(items, false);
    if (const std::string note = finder.IndexNote(query); !note.empty())
        Notice(QString::fromStdString(note));
    const std::vector<int> found = finder.Find(query);
    if (found.empty()) {
        std::fputs(AnsiToUtf8("No card matches \"" + wanted + "\".\n").c_str(), stderr);
        return 1;
    }
    TCardList cards;
    cards.Reserve(static_cast<int>(found.size()));
    for (const int k : found) {
        const TDataItem* item = items[static_cast<std::size_t>(k)];
        cards.Add(item->DisplayNameText(), item);
    }
    cards.Sort();
    std::string names;
    for (int row = 0; row < cards.Count(); ++row)
        names.append(cards.Row(row).Text).append("\n");
    std::fputs(AnsiToUtf8(names).c_str(), stdout);
    return 0;
}
