#pragma once
#include <string>
#include <string_view>
#include <vector>

// What a looked-up selection is made into before the forgiving lookup compares it with card
// names. All texts are 8-bit Windows-1252, as the card list holds them.

// Trimmed, with runs of blanks made one space, a leading list bullet, the quotes or brackets
// around the text and its trailing punctuation taken off ("\x93Ashen Lamplighter.\x94" gives
// "Ashen Lamplighter"). A name's own closing bracket stays: "G.R.R. (Big Furry Monster)".
std::string CleanSelection(std::string_view text);

// A decklist line without its count in front ("4 ", "4x ", "x4 ") and the set code or
// collector number after it ("(OR) 123", "[OR]", "#123"); other text comes back unchanged.
std::string StripDecklistLine(std::string_view text);

// The left half of a split card written "A // B", "A / B" or "A/B"; empty for other text.
std::string SplitCardLeftHalf(std::string_view text);

// A name as compared when punctuation is not to matter: the sort key's folding (case, accents,
// typographic quotes), apostrophes and periods dropped, commas between digits dropped ("1,000"
// is "1000"), "&" read as "AND", every other mark a word break, words one space apart:
// "Fool's Wager" gives "FOOLS WAGER", "Knock-Knock Gremlin" gives "KNOCK KNOCK GREMLIN".
std::string LooseKey(std::string_view text);

// A loose key with each word in a singular form, the same for a word's plural and its
// possessive ("LAMPLIGHTERS", from "Lamplighter's", gives "LAMPLIGHTER"; "HOUNDS", "HOUND").
// Keys are compared stemmed on both sides, so the stems need not be real words.
std::string StemKey(std::string_view looseKey);

// The words of a loose or stem key.
std::vector<std::string_view> KeyWords(std::string_view key);

// A word that may find a card by itself: not a number, not one letter, and not one of the
// little words every sentence has ("THE", "OF", "A", "AND", "TO"...). Takes a key's word.
bool IsContentWord(std::string_view word);
