// The forgiving lookup on the sample cards: what people select, and the card it must show.
#include "app/ForgivingLookup.h"
#include "CardRows.h"
#include "app/CardList.h"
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
