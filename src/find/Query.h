#pragma once
#include "common/Exception.h"

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The find language: words and phrases in the name, "!" with a whole name, fields with
// "key:value" ("o:", "t:", "c:"...), numbers compared with "mv", "pow" and "tou", "-" for
// not, "or" between terms, parentheses; terms side by side must all hold. The README gives
// the whole language.

// A query that cannot be read. The message names the bad part: "`mv>>3`: '>>' is not a
// comparison".
class TQueryError : public Exception {
public:
    using Exception::Exception;
};

enum class TQueryField {
    Name,      // words and phrases: anywhere in the name
    ExactName, // !"Name": the whole name
    NameStart, // a half-typed !"Nam: the name's beginning
    Rules,     // o:, oracle: (without reminder text)
    FullRules, // fo: (with it)
    Rulings,   // ru:
    Type,      // t:, type:
    Set,       // e:, set:
    Rarity,    // r:, rarity:
    Colour,    // c:, color:, colour:
    ManaValue, // mv, cmc
    Power,     // pow, power
    Toughness, // tou, toughness
};

enum class TCompare { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct TQueryNode {
    enum class TKind { All, And, Or, Not, Term };
    TKind Kind = TKind::All;
    std::vector<TQueryNode> Children; // And, Or: two or more; Not: one

    TQueryField Field = TQueryField::Name;
    std::string Text; // text fields: the value folded by AnsiSortKey
    TCompare Compare = TCompare::Equal;
    std::int32_t Number = 0;  // ManaValue, Power, Toughness
    std::uint8_t Colours = 0; // Colour: every one of these (TColour bits)
    bool Colourless = false;  // c:c
    bool Multicolour = false; // c:m
};

// A query typed or given as Unicode, in the Windows-1252 the card texts are kept in. A space
// the code page lacks (an em space) is a space; any other character it lacks becomes
// `UnmatchableChar`, and a word or value holding one finds nothing, since no card text can
// hold that character.
std::string QueryText(const QString& query);
inline constexpr char UnmatchableChar = '\x7f';

// Reads a query (Windows-1252). Raises TQueryError for one that cannot be read. With
// `halfTyped`, the query is what someone is still typing: an open quote or parenthesis at
// the end is taken as closed, and a last term that lacks its value (`t:`, `mv<`, `-`, `or`)
// or is the beginning of a colour word is left out, so the results stay while they type.
TQueryNode ParseQuery(std::string_view query, bool halfTyped = false);

// True when the query has a set or rarity term.
bool UsesCardIndex(const TQueryNode& node);
