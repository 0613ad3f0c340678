#pragma once
#include <string_view>

class TCardList;
class TNameIndex;

// The card a looked-up selection means when no card name begins with it, as people select
// names in decklists, sentences and posts. The steps, in this order, each on the text the
// steps before it left; the first that finds a card wins:
//  1. the text cleaned (blanks, quotes and brackets around it, trailing punctuation), then
//     the names that begin with it;
//  2. a decklist line's count and set code taken off, then the same;
//  3. the left half of a split card ("Cinder // Ash"), then the same;
//  4. names compared without punctuation ("Fools Wager", "Knock Knock Gremlin", "GRR");
//  5. the longest name of two or more words inside the text ("I cast Ashen Lamplighter");
//  6. steps 4 and 5 again with plurals and possessives made singular ("Lamplighters");
//  7. the text as whole words inside a name ("Queen of Tides"; also singular: "Hounds");
//  8. the one name nearest to the text within a few typing errors.
// Where several names qualify, the shortest wins, then the first in list order. A text
// without a word of its own (only "the", "of", "a", numbers...) finds nothing in any step,
// and a sentence opens a card only through a name of two or more words in it. Returns the
// row in `cards`, or -1.
int FindForgiving(const TCardList& cards, const TNameIndex& names, std::string_view text);
