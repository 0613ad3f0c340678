// What a selection is made into before the forgiving lookup compares it with names. Texts
// are Windows-1252: \x93 and \x94 are the typographic double quotes, \xAB and \xBB the
// guillemets, \x92 the typographic apostrophe.
#include "app/LookupText.h"

#include <gtest/gtest.h>

namespace {

// One case: a Windows-1252 input and the text the function must give back.
struct TCase {
    std::string Text;
    std::string Expected;
};

} // namespace

// CleanSelection trims and collapses blanks and takes off quotes, brackets and trailing
// punctuation, even when only one side is there, as in a selection that began inside a quotation.
// It keeps brackets that are part of the name and a trailing apostrophe. Text made of punctuation
// alone comes out empty.
TEST(LookupText, CleanSelectionTakesOffWhatSurroundsTheName) {
    const TCase cases[] = {
        {"  Moor \t Hound \n", "Moor Hound"},
        {"Moor Hound.", "Moor Hound"},
        {"Moor Hound?!\x85", "Moor Hound"},
        {"\"Moor Hound\"", "Moor Hound"},
        {"\x93Moor Hound.\x94", "Moor Hound"},
        {"\x84Moor Hound\x93", "Moor Hound"},
        {"\xABMoor Hound\xBB", "Moor Hound"},
        {"[[Moor Hound]]", "Moor Hound"},
        {"(\x93Moor Hound.\x94)", "Moor Hound"},
        {"'Fool's Wager'", "Fool's Wager"},
        {"\x93Moor Hound", "Moor Hound"}, // the selection began inside a quotation
        {"Moor Hound),", "Moor Hound"},
        {"- Moor Hound", "Moor Hound"},
        {"\x95 Moor Hound", "Moor Hound"},
        // What belongs to a name stays.
        {"G.R.R. (Big Furry Monster)", "G.R.R. (Big Furry Monster)"},
        {"(OR) Moor Hound (OR)", "(OR) Moor Hound (OR)"},
        {"Lamplighters'", "Lamplighters'"},
        {"...", ""},
        {"", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CleanSelection(c.Text), c.Expected) << c.Text;
}

// A leading count is taken off in the forms "4", "4x", "4 x" and "x4". A trailing set code in
// round or square brackets is taken off, with or without a collector number after it, and so is a
// "#" number. A bare trailing number such as "Moor Hound 2" stays. A lone count stays as well,
// only trimmed, so the result is never emptied.
TEST(LookupText, StripDecklistLineTakesOffCountAndSetCode) {
    const TCase cases[] = {
        {"4 Moor Hound", "Moor Hound"},
        {"4x Moor Hound", "Moor Hound"},
        {"4 x Moor Hound", "Moor Hound"},
        {"x4 Moor Hound", "Moor Hound"},
        {"12 Moor Hound (OR) 123", "Moor Hound"},
        {"Moor Hound (OR) 45a", "Moor Hound"},
        {"Moor Hound [OR]", "Moor Hound"},
        {"Moor Hound #123", "Moor Hound"},
        {"1 Cinder // Ash (OR) 7", "Cinder // Ash"},
        // Not a count or a set code: a number inside the name, brackets of the name itself.
        {"The 100,000 Lanterns", "The 100,000 Lanterns"},
        {"1000 Steps", "1000 Steps"},
        {"G.R.R. (Big Furry Monster)", "G.R.R. (Big Furry Monster)"},
        {"Cinder (Cinder/Ash)", "Cinder (Cinder/Ash)"},
        {"Moor Hound 2", "Moor Hound 2"},
        {"4", "4"},
        {"4 ", "4"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(StripDecklistLine(c.Text), c.Expected) << c.Text;
}

// The text is split at "//" or "/", with or without blanks around it, and only when both halves
// are there. Otherwise the result is empty, as it is for a plain name.
TEST(LookupText, SplitCardLeftHalfNeedsTwoHalves) {
    const TCase cases[] = {
        {"Cinder // Ash", "Cinder"}, {"Cinder/Ash", "Cinder"}, {"Cinder / Ash", "Cinder"},
        {"Cinder //", ""},           {"// Ash", ""},           {"Moor Hound", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitCardLeftHalf(c.Text), c.Expected) << c.Text;
}

// The loose key is upper case without apostrophes and periods. Hyphens and commas become single
// blanks, "&" becomes AND even without blanks around it, and accented letters lose their accents.
// The stem key works word by word. IES becomes Y; ES goes after X and SH; otherwise a final S
// goes. Words ending in SS, US and IS keep theirs, and so does GAS.
TEST(LookupText, LooseAndStemKeysIgnorePunctuationCaseAccentsAndPlurals) {
    const TCase loose[] = {
        {"Fool's Wager", "FOOLS WAGER"},
        {"Fool\x92s Wager", "FOOLS WAGER"},
        {"Knock-Knock Gremlin", "KNOCK KNOCK GREMLIN"},
        {"G.R.R. (Big Furry Monster)", "GRR BIG FURRY MONSTER"},
        {"Bridge of 1,000 Steps", "BRIDGE OF 1000 STEPS"},
        {"Salt & Ember", "SALT AND EMBER"},
        {"Salt&Ember", "SALT AND EMBER"},
        {"Orsolya, Queen of Tides", "ORSOLYA QUEEN OF TIDES"},
        {"\xC6ther K\xE1rv\xF6ld", "AETHER KARVOLD"},
        {"  -- ", ""},
    };
    for (const TCase& c : loose)
        EXPECT_EQ(LooseKey(c.Text), c.Expected) << c.Text;

    const TCase stems[] = {
        {"LAMPLIGHTERS", "LAMPLIGHTER"},
        {"HOUNDS", "HOUND"},
        {"BERRIES", "BERRY"},
        {"FOXES", "FOX"},
        {"BRUSHES", "BRUSH"},
        {"ABYSS", "ABYSS"},
        {"NIMBUS", "NIMBUS"},
        {"IRIS", "IRIS"},
        {"GAS", "GAS"},
        {"MOOR HOUNDS", "MOOR HOUND"},
        {"ILSES SHELTER", "ILSE SHELTER"},
    };
    for (const TCase& c : stems)
        EXPECT_EQ(StemKey(c.Text), c.Expected) << c.Text;
}

// Articles, short linking words, single letters and numbers alone are not content words. Two
// letters are enough, as in OX, and so is a number that carries a letter, as in 1000S.
TEST(LookupText, LittleWordsAndNumbersAreNoContentWords) {
    for (const char* word : {"THE", "OF", "A", "AND", "TO", "12345", "1", "X"})
        EXPECT_FALSE(IsContentWord(word)) << word;
    for (const char* word : {"WALL", "GRR", "OX", "1000S"})
        EXPECT_TRUE(IsContentWord(word)) << word;
}
