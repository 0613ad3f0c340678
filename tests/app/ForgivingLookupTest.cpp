// The forgiving lookup on the sample cards: what people select, and the card it must show.
#include "app/ForgivingLookup.h"
#include "CardRows.h"
#include "app/CardList.h"
#include "app/LookupText.h"
#include "app/NameIndex.h"
#include "common/Win1252.h"
#include "data/Data.h"
#include "support/DataDir.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

// The name the whole lookup shows for `text`: the search box's prefix walk first, then the
// forgiving steps, as the main window and -print look up. Empty when no card is shown.
std::string Shown(const TCardList& cards, const TNameIndex& names, const std::string& text) {
    const TSearchResult prefix = cards.Search(text);
    const int row = prefix.Found ? prefix.Row : FindForgiving(cards, names, text);
    return row < 0 ? std::string() : std::string(cards.Row(row).Text);
}

struct TCase {
    const char* Text; // UTF-8, as a selection arrives
    const char* Card; // the name shown, or "" for none
};

} // namespace

TEST(ForgivingLookup, ShowsTheCardThatRealSelectionsNameOnTheSampleData) {
    const TDataDir data(BuiltDataDir);
    LoadDatabase();
    TCardList cards;
    cards.Fill(*Database());
    cards.Sort();
    const TNameIndex names(cards);

    const TCase cases[] = {
        // 1. cleaned: blanks, quotes, brackets, trailing punctuation
        {"Ashen Lamplighter.", "Ashen Lamplighter"},
        {"ashen  lamplighter", "Ashen Lamplighter"},
        {"\xE2\x80\x9C"
         "Moor Hound\xE2\x80\x9D",
         "Moor Hound"},
        {"[[Moor Hound]]", "Moor Hound"},
        {"\xC2\xAB"
         "Nil Prism\xC2\xBB",
         "Nil Prism"},
        {"(Moor Hound),", "Moor Hound"},
        // 2. decklist lines
        {"4 Ashen Lamplighter", "Ashen Lamplighter"},
        {"4x Moor Hound (OR) 123", "Moor Hound"},
        {"x2 Nil Prism [OR]", "Nil Prism"},
        {"Moor Hound #17", "Moor Hound"},
        // 3. split cards, by their left half
        {"Cinder // Ash", "Cinder (Cinder/Ash)"},
        {"Hush/Howl", "Hush (Hush/Howl)"},
        {"Hush / Howl", "Hush (Hush/Howl)"},
        // 4. punctuation-blind
        {"Fools Wager", "Fool's Wager"},
        {"Fool\xE2\x80\x99s Wager", "Fool's Wager"},
        {"Knock Knock Gremlin", "Knock-Knock Gremlin"},
        {"GRR", "G.R.R. (Big Furry Monster)"},
        {"Bridge of 1000 Steps", "Bridge of 1,000 Steps"},
        {"Salt and Ember", "Salt & Ember"},
        {"Orsolya Queen of Tides", "Orsolya, Queen of Tides"},
        {"karvold skald", "K\xC3\xA1rv\xC3\xB6ld Skald"},
        // 5. a name inside the text: the longest, from two words up
        {"Ashen Lamplighter deals 1 damage to any target", "Ashen Lamplighter"},
        {"I cast the Ashen Lamplighter", "Ashen Lamplighter"},
        {"Does Lamp of the Watch untap?", "Lamp of the Watch"},
        // 6. plurals and possessives
        {"Ashen Lamplighters", "Ashen Lamplighter"},
        {"two Moor Hounds attack", "Moor Hound"},
        {"Lanterns", "Lantern"},
        // 7. part of a name
        {"Lamplighter", "Ashen Lamplighter"},
        {"Lamplighter's", "Ashen Lamplighter"},
        {"Hounds", "Moor Hound"},
        {"Queen of Tides", "Orsolya, Queen of Tides"},
        {"Big Furry Monster", "G.R.R. (Big Furry Monster)"},
        // 8. typing errors, when one name is clearly nearest
        {"Ashen Lamplightr", "Ashen Lamplighter"},
        {"Ahsen Lamplighter", "Ashen Lamplighter"},
        {"Orsolya Queen of Tdes", "Orsolya, Queen of Tides"},
        {"Quilback Hedgehog", "Quillback Hedgehog"},
        // Ordinary text opens nothing.
        {"The quick brown fox jumps over the lazy dog", ""},
        {"hello world", ""},
        {"Thanks for the help", ""},
        {"12345", ""},
        {"the wall fell down", ""},
        {"a lantern in the dark", ""},
        {"of the", ""},
        {"4", ""},
        {"and/or", ""},
        {"\"\"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AnsiToUtf8(Shown(cards, names, Utf8ToAnsi(c.Text))), c.Card) << c.Text;
    ResetDatabaseForTesting();
}

// Among several names that a part of a name finds, the shortest; of equal length the first in
// list order. A typing error near two names alike finds neither.
TEST(ForgivingLookup, RanksTheShortestNameFirstAndRefusesATiedTypo) {
    const TCardList cards = SortedList(
        {"Red Stone Wall", "Great Stone Wall", "Old Stone Wall", "Bone Hound", "Cone Hound"});
    const TNameIndex names(cards);
    EXPECT_EQ(Shown(cards, names, "Stone Wall"), "Old Stone Wall");
    EXPECT_EQ(Shown(cards, names, "stone walls"), "Old Stone Wall");
    EXPECT_EQ(Shown(cards, names, "Bone Hond"), "Bone Hound");
    EXPECT_EQ(Shown(cards, names, "Zone Hound"), "");
}

// The index keeps a name's stem key apart only where it differs from its loose key; either way
// every query of either form finds what a search over all the names' keys finds.
TEST(NameIndex, AgreesWithASearchOverEveryNamesKeysInBothForms) {
    const std::vector<std::string> list = {"Moor Hound",       "Moor Hounds",
                                           "Hounds of Tide",   "Hound of Tide",
                                           "Glass Lens",       "Glasses",
                                           "Elves Lord",       "Elf Lord",
                                           "Fool's Wager",     "Cinder (Cinder/Ash)",
                                           "Ashes (Ash Heap)", "Lantern",
                                           "Lanterns",         "Tide Hounds Pack",
                                           "Pack of Lanterns"};
    const TCardList cards = SortedList(list);
    const TNameIndex names(cards);
    using TForm = TNameIndex::TForm;
    // A row's keys of a form: the whole name's, then the name's before its brackets.
    const auto keysOf = [&](int row, TForm form) {
        const std::string_view name = cards.Row(row).Text;
        std::vector<std::pair<std::string, bool>> keys; // key, is the bracketless alias
        const std::string loose = LooseKey(name);
        keys.emplace_back(loose, false);
        const std::size_t open = name.rfind(" (");
        if (name.ends_with(')') && open != std::string_view::npos && open > 0) {
            const std::string before = LooseKey(name.substr(0, open));
            if (!before.empty() && before != loose)
                keys.emplace_back(before, true);
        }
        for (auto& key : keys)
            if (form == TForm::Stem)
                key.first = StemKey(key.first);
        return keys;
    };
    const auto continues = [](std::string_view text, std::string_view key) {
        return text.starts_with(key) && (text.size() == key.size() || text[key.size()] == ' ');
    };
    const auto better = [&](int a, int b) {
        if (b < 0)
            return true;
        const std::size_t lengthA = cards.Row(a).Text.size(), lengthB = cards.Row(b).Text.size();
        return lengthA < lengthB || (lengthA == lengthB && a < b);
    };
    const auto referencePrefix = [&](TForm form, const std::string& key, bool fromFirstWord) {
        int best = -1;
        for (int row = 0; row < cards.Count(); ++row) {
            for (const auto& [text, alias] : keysOf(row, form)) {
                bool found = continues(text, key);
                for (std::size_t i = 0; !found && !fromFirstWord && !alias && i < text.size(); ++i)
                    found = text[i] == ' ' && continues(std::string_view(text).substr(i + 1), key);
                if (found && better(row, best))
                    best = row;
            }
        }
        return best;
    };
    const auto referenceInside = [&](TForm form, const std::vector<std::string_view>& words) {
        int best = -1;
        std::size_t bestLength = 0;
        for (std::size_t first = 0; first < words.size(); ++first) {
            std::string run(words[first]);
            for (std::size_t last = first + 1; last < words.size(); ++last) {
                run += ' ';
                run += words[last];
                int exact = -1;
                for (int row = 0; row < cards.Count() && exact < 0; ++row)
                    for (const auto& [text, alias] : keysOf(row, form))
                        if (text == run)
                            exact = row;
                if (exact >= 0 && run.size() > bestLength) {
                    best = exact;
                    bestLength = run.size();
                }
            }
        }
        return best;
    };
    const std::vector<std::string> queries = {"MOOR HOUND",  "MOOR HOUNDS",   "HOUND",
                                              "HOUNDS",      "HOUND OF TIDE", "HOUNDS OF TIDE",
                                              "GLASS",       "GLASSE",        "GLASSES",
                                              "LENS",        "LEN",           "ELVE LORD",
                                              "ELVES LORD",  "ELF LORD",      "LORD",
                                              "FOOLS WAGER", "WAGER",         "CINDER",
                                              "ASH",         "ASHE",          "ASHES",
                                              "ASH HEAP",    "LANTERN",       "LANTERNS",
                                              "PACK",        "TIDE HOUND",    "TIDE HOUNDS PACK",
                                              "OF LANTERN",  "OF TIDE",       "MOOR"};
    for (const TForm form : {TForm::Loose, TForm::Stem}) {
        for (const std::string& query : queries) {
            for (const bool fromFirstWord : {true, false})
                EXPECT_EQ(names.BestWordPrefix(form, query, fromFirstWord),
                          referencePrefix(form, query, fromFirstWord))
                    << query << (form == TForm::Stem ? " (stem)" : "") << fromFirstWord;
        }
        for (const std::string text :
             {"two MOOR HOUNDS OF TIDE HOUND OF TIDE", "ELVES LORD ELF LORD",
              "A PACK OF LANTERNS TIDE HOUNDS PACK", "GLASSES GLASS LENS", "ASHES ASH HEAP"}) {
            std::string key = form == TForm::Stem ? StemKey(LooseKey(text)) : LooseKey(text);
            const std::vector<std::string_view> words = KeyWords(key);
            EXPECT_EQ(names.LongestNameIn(form, words), referenceInside(form, words))
                << text << (form == TForm::Stem ? " (stem)" : "");
        }
    }
}
