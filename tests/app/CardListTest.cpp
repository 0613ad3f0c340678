/*
 * Tests TCardList's sort and its type-ahead search, plus FindFirstCard, which has to agree with
 * them. A search result says whether a row's key begins with the text's key (Found), whether the
 * current row changes (MovesCurrent), and which row becomes current. Walk restates the search as a
 * plain scan so the real search can be checked against it. The sort orders rows by key, then by
 * case-insensitive name, then by order of addition, and reports where each earlier row went.
 */
#include "app/CardList.h"
#include "CardRows.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "support/DataDir.h"
#include "support/WholeFile.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The row-by-row walk from the top, as the search is defined, over the sort keys.
TSearchResult Walk(const TCardList& list, const std::string& text) {
    // Empty text gives the default result: nothing is found and the current row stays.
    if (text.empty())
        return {};
    const std::string key = AnsiSortKey(text);
    for (int row = 0; row < list.Count(); ++row) {
        // Only the first key.size() bytes of each row's key are compared. Zero means the row
        // begins with the text. Negative means the text sorts before this row, so the scan can
        // stop here.
        const int order = key.compare(AnsiSortKey(list.Row(row).Text).substr(0, key.size()));
        if (order == 0)
            return {true, true, row};
        // For example, with rows Badger, Bayou and Cabal, "Bz" passes the first two rows and stops
        // at Cabal (row 2), which gives row 1. If the very first row stops the scan, the result is
        // -1, meaning no row is current.
        if (order < 0)
            return {false, true, row - 1};
    }
    // The text sorts after every row, so nothing moves.
    return {};
}

} // namespace

TEST(CardListSearch, MovesToFirstPrefixMatchOrToTheRowAboveTheStop) {
    const TCardList list = SortedList({"Cabal", "Bayou", "Badger"});
    struct Case {
        std::string text;
        TSearchResult expected;
    };
    const Case cases[] = {
        {"b", {true, true, 0}},   // Badger
        {"ba", {true, true, 0}},  // Badger
        {"BAY", {true, true, 1}}, // Bayou, whatever the case
        {"Bz", {false, true, 1}}, // Bayou: the row above Cabal
        {"Bayoux", {false, true, 1}},
        {"a", {false, true, -1}},       // before the first row: no row current
        {"Cabala", {false, false, -1}}, // after every row: the current row stays
        {"z", {false, false, -1}},
        {"", {false, false, -1}}, // empty text: the current row stays
    };
    // Row is checked only when the current row moves. Otherwise the result leaves the current row
    // alone and its Row carries nothing.
    for (const auto& c : cases) {
        const TSearchResult result = list.Search(c.text);
        EXPECT_EQ(result.Found, c.expected.Found) << c.text;
        EXPECT_EQ(result.MovesCurrent, c.expected.MovesCurrent) << c.text;
        if (c.expected.MovesCurrent) {
            EXPECT_EQ(result.Row, c.expected.Row) << c.text;
        }
    }
}

TEST(CardListSearch, EveryNameIsFoundByEachOfItsPrefixes) {
    // Letter case, accented letters, punctuation, digits and names that begin other names.
    const std::vector<std::string> names = {
        "Fireball",      "fire",   "Fire Drake", "Fire-Eater", "\xC6ther Vial", "aether Hub",
        "\xC9lan",       "Elan",   "elk",        "Zzyzx",      "3 Wishes",      "\"Ach!\"",
        "\xE9lan vital", "Zo\xEB", "Zoe",        "Oath",       "Oath of Druids"};
    const TCardList list = SortedList(names);
    for (int row = 0; row < list.Count(); ++row) {
        const std::string name(list.Row(row).Text);
        for (size_t length = 1; length <= name.size(); ++length) {
            // Each prefix is lower-cased, so the search must ignore the letter case in which a
            // name was added.
            const std::string prefix = AnsiLowerCase(name.substr(0, length));
            const TSearchResult result = list.Search(prefix);
            ASSERT_TRUE(result.Found) << prefix;
            const std::string key = AnsiSortKey(prefix);
            // The found row's key must begin with the prefix's key. Names that begin other names,
            // such as "fire" and "Fireball", make sure the first such row is the one chosen.
            ASSERT_TRUE(AnsiSortKey(list.Row(result.Row).Text).starts_with(key)) << prefix;
            // the first such row: the one above does not begin with the prefix
            if (result.Row > 0) {
                ASSERT_FALSE(AnsiSortKey(list.Row(result.Row - 1).Text).starts_with(key)) << prefix;
            }
        }
    }
}

TEST(CardListSearch, NamesAreFoundTypedWithoutTheirAccentsOrTypographicQuotes) {
    const TCardList list =
        SortedList({"Knock-Knock Gremlin", "K\xE4rv\xF6ld Skald", "Kettle",
                    "M\xE2"
                    "chefer Golem",
                    "Mossgrown Idol", "Jester\x92s Cap", "\xC6ther Vial", "Adder"});
    // Each text differs from its name only in accents or in the kind of apostrophe, yet it must
    // land on that name's row.
    const struct {
        std::string Text, Expected;
    } cases[] = {
        {"karv", "K\xE4rv\xF6ld Skald"},
        {"K\xC4RV", "K\xE4rv\xF6ld Skald"},
        {"mach", "M\xE2"
                 "chefer Golem"},
        {"jester's", "Jester\x92s Cap"},
        {"aeth", "\xC6ther Vial"},
        {"\xE6", "\xC6ther Vial"},
    };
    for (const auto& c : cases) {
        const TSearchResult result = list.Search(c.Text);
        ASSERT_TRUE(result.Found) << c.Text;
        EXPECT_EQ(list.Row(result.Row).Text, c.Expected) << c.Text;
    }
    // Accented names sort among their plain neighbours.
    EXPECT_EQ(list.Row(list.Search("Ka").Row + 1).Text, "Kettle");
}

TEST(CardListSearch, AgreesWithTheRowByRowWalk) {
    const TCardList list =
        SortedList({"Abandon", "Abyss", "Badger", "Bayou", "Cabal", "cabal", "Zephyr", "\xC6ther"});
    // The texts fall before the first row, between rows, on equal names that differ in case, and
    // past the last row. Row is compared even when nothing moves, so Search's default Row must
    // equal Walk's.
    for (const std::string text : {"", "0", "A", "ab", "Abz", "b", "Bb", "C", "cabal", "cabalx",
                                   "D", "zz", "\xE6", "\xFF"}) {
        const TSearchResult walk = Walk(list, text);
        const TSearchResult search = list.Search(text);
        EXPECT_EQ(search.Found, walk.Found) << text;
        EXPECT_EQ(search.MovesCurrent, walk.MovesCurrent) << text;
        EXPECT_EQ(search.Row, walk.Row) << text;
    }
}

TEST(CardListSort, IgnoresCaseKeepsEqualNamesInOrderAndReportsNewPositions) {
    TCardList list;
    list.Add("bayou", Card(0));
    list.Add("Abyss", Card(1));
    list.Add("BADGER", Card(2));
    list.Add("abyss", Card(3));
    // For each row's position before sorting, Sort returns its position after. Here bayou goes
    // from 0 to 3, Abyss from 1 to 0, BADGER from 2 to 2, and abyss from 3 to 1. Abyss and abyss
    // compare equal ignoring case, so they keep their order of addition.
    const std::vector<int> moved = list.Sort();

    std::vector<std::string> texts;
    for (int row = 0; row < list.Count(); ++row)
        texts.emplace_back(list.Row(row).Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Abyss", "abyss", "BADGER", "bayou"}));
    EXPECT_EQ(moved, (std::vector<int>{3, 0, 2, 1}));
    for (int before = 0; before < 4; ++before)
        EXPECT_EQ(list.Row(moved[before]).Item, Card(before));
    EXPECT_EQ(list.IndexOf(Card(2)), 2);
    // A null item is in no row, so IndexOf returns -1.
    EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(CardListSearch, EmptyListFindsNothingAndMovesNothing) {
    const TCardList list;
    const TSearchResult result = list.Search("a");
    // With no rows the scan never runs, so the result is the default: nothing found and no move.
    EXPECT_FALSE(result.Found);
    EXPECT_FALSE(result.MovesCurrent);
}

// Names that share long beginnings, differ only in case or accents, or are equal: the order
// is that of the keys, then of the case-insensitive names, then of addition.
TEST(CardListSort, OrdersLikeKeysThenNamesThenAdditionAlsoPastTheFirstEightLetters) {
    // The names share long beginnings, differ only in case, accents or punctuation, repeat
    // exactly, and include an empty name. Each one is tied to Card(i) so that rows can be matched
    // back to their order of addition.
    const std::vector<std::string> names = {"Lantern Keeper of Ash",
                                            "lantern keeper",
                                            "Lantern Keeper of \xC6ther",
                                            "Lantern-Keeper",
                                            "LANTERN KEEPER",
                                            "Lantern Keeper of ash",
                                            "Lantern Keep",
                                            "Lantern",
                                            "Lantern Keeper of Aether",
                                            "lantern keeper",
                                            "\xC9lan",
                                            "Elan",
                                            "\"Ach!\"",
                                            ""};
    TCardList list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list.Add(names[i], Card(static_cast<int>(i)));
    list.Sort();

    std::vector<std::size_t> expected(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        expected[i] = i;
    // The expected order is built independently: by key, then by AnsiCompareText. stable_sort
    // keeps addition order for the ties left over, and the sorted list must match this row for
    // row.
    std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        if (const int byKey = AnsiSortKey(names[a]).compare(AnsiSortKey(names[b])))
            return byKey < 0;
        return AnsiCompareText(names[a], names[b]) < 0;
    });
    for (std::size_t row = 0; row < names.size(); ++row)
        EXPECT_EQ(list.Row(static_cast<int>(row)).Item, Card(static_cast<int>(expected[row])))
            << "row " << row << ": " << list.Row(static_cast<int>(row)).Text;
}

// "-print" finds its card without a list: the same card as the filled, sorted list's search,
// also among names equal but for case or accents, whose order the sort's later rules decide.
TEST(FindFirstCard, FindsWhatTheSortedListsSearchFinds) {
    QTemporaryDir dir;
    // Builds a card file with one card per name, with ids c0, c1 and so on, and names converted to
    // UTF-8, beside an empty summary table.
    std::string oracle = "<table>";
    const std::vector<std::string> names = {"Cabal",    "cabal",  "CABAL",  "Cabal Rite", "Abyss",
                                            "\xC6ther", "Aether", "aether", "Ab",         "Abandon",
                                            "Zephyr",   "Badger", "Bayou",  "B\xE0you"};
    for (std::size_t k = 0; k < names.size(); ++k)
        oracle += "<card id=\"c" + std::to_string(k) + "\" name=\"" + AnsiToUtf8(names[k]) + "\"/>";
    WriteFile(dir.filePath("oracle.xml"), QByteArray::fromStdString(oracle + "</table>"));
    WriteFile(dir.filePath("cards_summary.xml"), "<table/>");
    const TDataDir data(dir.path().toStdString() + "/");
    LoadDatabase();
    TCardList list;
    list.Fill(*Database());
    list.Sort();
    for (const std::string text : {"", "a", "ab", "Abz", "\xE6", "ae", "AETHER", "b", "bay",
                                   "cabal", "cabal ", "CABAL R", "x", "zephyr", "\xFF"}) {
        const TSearchResult search = list.Search(text);
        // The expected card is the item on the row the sorted list's search finds, or null when
        // the search finds nothing.
        const TDataItem* expected = search.Found ? list.Row(search.Row).Item : nullptr;
        EXPECT_EQ(FindFirstCard(*Database(), text), expected) << text;
    }
    // A row added to a filled list has its own name; the filled rows keep their cards' names.
    const std::string firstName(list.Row(0).Text);
    // The added row has a null item and is appended last. Its name sorts after Zephyr, so the list
    // stays in order without a new sort and the search for "zz" reaches it.
    list.Add("Zz added", nullptr);
    EXPECT_EQ(list.Row(0).Text, firstName);
    EXPECT_EQ(list.Row(list.Count() - 1).Text, "Zz added");
    EXPECT_EQ(list.Search("zz").Row, list.Count() - 1);
}
